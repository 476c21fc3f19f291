#include "TuneSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace player_sim {
namespace {

constexpr int kSampleRate = 44100;
constexpr double kBeatsPerMinute = 112.0;
constexpr int kBars = 8;
constexpr int kBeatsPerBar = 4;
constexpr double kPi = 3.14159265358979323846;

// Chord roots (MIDI) and whether the chord is minor: Am F C G Am F C E.
struct Chord {
  int root;
  bool minor;
};
constexpr Chord kProgression[kBars] = {{57, true}, {53, false}, {48, false}, {55, false},
                                       {57, true}, {53, false}, {48, false}, {52, false}};

double NoteFrequency(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

class Noise {
 public:
  double Next() {
    mState = mState * 1664525u + 1013904223u;
    return static_cast<double>(mState >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  }

 private:
  uint32_t mState = 0x1234567u;
};

struct StereoBuffer {
  std::vector<double> left;
  std::vector<double> right;

  void Add(size_t frame, double value, double pan) {
    if (frame >= left.size()) return;
    left[frame] += value * (1.0 - pan);
    right[frame] += value * (1.0 + pan);
  }
};

// The voices advance their sines and decays sample by sample with rotations and products, not a
// libm call per sample: the 32-bit build's libm runs on the x87 unit, which the emulator that runs
// 32-bit code on these machines executes about 30 times slower, and a tune of std::sin calls cost
// every 32-bit play about 12 seconds before its first frame.

// sin and cos of a phase that turns by a fixed angle each sample.
class Rotation {
 public:
  Rotation(double frequency, double phase = 0.0)
      : mCos(std::cos(phase)),
        mSin(std::sin(phase)),
        mStepCos(std::cos(2.0 * kPi * frequency / kSampleRate)),
        mStepSin(std::sin(2.0 * kPi * frequency / kSampleRate)) {}

  double Sin() const { return mSin; }
  double Cos() const { return mCos; }
  void Advance() { Turn(mStepCos, mStepSin); }
  void Turn(double stepCos, double stepSin) {
    const double cos = mCos * stepCos - mSin * stepSin;
    mSin = mSin * stepCos + mCos * stepSin;
    mCos = cos;
  }

 private:
  double mCos;
  double mSin;
  double mStepCos;
  double mStepSin;
};

// exp(-t / seconds), one sample further at each Advance.
class Decay {
 public:
  explicit Decay(double seconds) : mFactor(std::exp(-1.0 / (seconds * kSampleRate))) {}
  double Value() const { return mValue; }
  void Advance() { mValue *= mFactor; }

 private:
  double mValue = 1.0;
  double mFactor;
};

// sin(h * phase) for h = 1 .. kCount, from sin and cos of the phase (Chebyshev recurrence).
template <int kCount>
std::array<double, kCount + 1> Harmonics(const Rotation& phase) {
  std::array<double, kCount + 1> sines{};
  sines[1] = phase.Sin();
  for (int h = 2; h <= kCount; ++h) sines[h] = 2.0 * phase.Cos() * sines[h - 1] - sines[h - 2];
  return sines;
}

void AddKick(StereoBuffer& out, size_t start) {
  Rotation phase(0.0);
  Decay sweep(0.03);
  Decay envelope(0.16);
  const size_t length = kSampleRate * 35 / 100;
  for (size_t i = 0; i < length; ++i) {
    // The pitch falls, so the angle of each step changes: sin and cos of that small angle
    // (under 0.02) from their series, exact in double precision.
    const double angle = 2.0 * kPi * (45.0 + 90.0 * sweep.Value()) / kSampleRate;
    const double square = angle * angle;
    const double stepSin = angle * (1.0 - square / 6.0 * (1.0 - square / 20.0 * (1.0 - square / 42.0)));
    const double stepCos = 1.0 - square / 2.0 * (1.0 - square / 12.0 * (1.0 - square / 30.0));
    phase.Turn(stepCos, stepSin);
    out.Add(start + i, 0.55 * phase.Sin() * envelope.Value(), 0.0);
    sweep.Advance();
    envelope.Advance();
  }
}

void AddHat(StereoBuffer& out, size_t start, Noise& noise, double pan) {
  double previous = 0.0;
  Decay envelope(0.025);
  const size_t length = kSampleRate / 12;
  for (size_t i = 0; i < length; ++i) {
    const double white = noise.Next();
    out.Add(start + i, 0.12 * (white - previous) * envelope.Value(), pan);
    previous = white;
    envelope.Advance();
  }
}

// A band-limited sawtooth from its first harmonics, with a decaying envelope.
void AddBass(StereoBuffer& out, size_t start, size_t length, double frequency) {
  Rotation phase(frequency);
  Decay envelope(0.45);
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const std::array<double, 7> sines = Harmonics<6>(phase);
    double value = 0.0;
    for (int h = 1; h <= 6; ++h) value += sines[h] / h;
    const double attack = std::min(1.0, t / 0.01);
    out.Add(start + i, 0.22 * value * attack * envelope.Value(), 0.0);
    phase.Advance();
    envelope.Advance();
  }
}

void AddPad(StereoBuffer& out, size_t start, size_t length, const Chord& chord) {
  const int third = chord.minor ? 3 : 4;
  const int notes[] = {chord.root + 12, chord.root + 12 + third, chord.root + 19};
  // The octave above each note, 0.7 rad ahead: sin(2x + 0.7) from sin x and cos x.
  const double octaveCos = std::cos(0.7);
  const double octaveSin = std::sin(0.7);
  std::array<Rotation, 3> phases{Rotation(NoteFrequency(notes[0])), Rotation(NoteFrequency(notes[1])),
                                 Rotation(NoteFrequency(notes[2]))};
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double envelope =
        std::min(1.0, t / 0.4) * std::min(1.0, (static_cast<double>(length - i)) / 4000.0);
    for (int n = 0; n < 3; ++n) {
      Rotation& phase = phases[n];
      const double sin2 = 2.0 * phase.Sin() * phase.Cos();
      const double cos2 = phase.Cos() * phase.Cos() - phase.Sin() * phase.Sin();
      const double value = phase.Sin() + 0.3 * (sin2 * octaveCos + cos2 * octaveSin);
      out.Add(start + i, 0.045 * value * envelope, n == 0 ? -0.5 : (n == 1 ? 0.5 : 0.0));
      phase.Advance();
    }
  }
}

// Odd harmonics only: a soft square-ish pluck.
void AddPluck(StereoBuffer& out, size_t start, double frequency, double pan) {
  Rotation phase(frequency);
  Decay envelope(0.12);
  const size_t length = kSampleRate * 3 / 10;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const std::array<double, 8> sines = Harmonics<7>(phase);
    double value = 0.0;
    for (int h = 1; h <= 7; h += 2) value += sines[h] / (h * h);
    out.Add(start + i, 0.16 * value * std::min(1.0, t / 0.004) * envelope.Value(), pan);
    phase.Advance();
    envelope.Advance();
  }
}

}  // namespace

AudioClip SynthesizeTune() {
  const double beatSeconds = 60.0 / kBeatsPerMinute;
  const auto beatFrames = static_cast<size_t>(beatSeconds * kSampleRate);
  const size_t barFrames = beatFrames * kBeatsPerBar;
  const size_t totalFrames = barFrames * kBars + kSampleRate / 2;

  StereoBuffer mix{std::vector<double>(totalFrames), std::vector<double>(totalFrames)};
  Noise noise;
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kProgression[bar];
    const size_t barStart = barFrames * static_cast<size_t>(bar);
    AddPad(mix, barStart, barFrames, chord);
    const int third = chord.minor ? 3 : 4;
    const int arpeggio[] = {chord.root + 12, chord.root + 12 + third, chord.root + 19, chord.root + 24};
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
      const size_t beatStart = barStart + beatFrames * static_cast<size_t>(beat);
      AddKick(mix, beatStart);
      AddHat(mix, beatStart + beatFrames / 2, noise, beat % 2 == 0 ? 0.4 : -0.4);
      AddBass(mix, beatStart, beatFrames, NoteFrequency(chord.root - 12 + (beat == 3 ? 7 : 0)));
      for (int eighth = 0; eighth < 2; ++eighth) {
        const int step = (beat * 2 + eighth) % 4;
        const int note = arpeggio[(bar % 2 == 0) ? step : 3 - step] + 12;
        AddPluck(mix, beatStart + eighth * beatFrames / 2, NoteFrequency(note), step % 2 == 0 ? -0.35 : 0.35);
      }
    }
  }

  double peak = 1e-9;
  for (size_t i = 0; i < totalFrames; ++i)
    peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
  const double gain = 0.85 / peak;
  const size_t fadeFrames = kSampleRate;

  AudioClip clip;
  clip.sampleRate = kSampleRate;
  clip.channels = 2;
  clip.samples.resize(totalFrames * 2);
  for (size_t i = 0; i < totalFrames; ++i) {
    const double fade =
        i + fadeFrames > totalFrames ? static_cast<double>(totalFrames - i) / fadeFrames : 1.0;
    clip.samples[2 * i] = static_cast<float>(mix.left[i] * gain * fade);
    clip.samples[2 * i + 1] = static_cast<float>(mix.right[i] * gain * fade);
  }
  clip.tags.title = "Tidal Lights";
  clip.tags.artist = "The Simulated Players";
  clip.tags.albumArtist = "The Simulated Players";
  clip.tags.album = "Music for Visualizations";
  clip.tags.year = "2024";
  clip.tags.genre = "Electronic";
  return clip;
}

std::vector<uint8_t> SynthesizeCoverPixels(int size) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size) * 3);
  const double scale = 1.0 / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = x * scale;
      const double v = y * scale;
      // Moonlit water: a dusk gradient, a moon, and waves below the horizon.
      double r = 20 + 60 * v;
      double g = 24 + 30 * v;
      double b = 70 + 90 * (1 - v);
      const double moon = std::hypot(u - 0.68, v - 0.3);
      if (moon < 0.12) {
        r = 250;
        g = 240;
        b = 205;
      } else if (moon < 0.2) {
        const double glow = (0.2 - moon) / 0.08;
        r += 120 * glow;
        g += 110 * glow;
        b += 80 * glow;
      }
      if (v > 0.58) {
        const double wave = std::sin(u * 40 + std::sin(v * 30) * 3 + v * 60);
        const double depth = (v - 0.58) / 0.42;
        r = 10 + 20 * depth;
        g = 60 + 80 * depth + 40 * wave;
        b = 110 + 70 * depth + 50 * wave;
        if (std::abs(u - 0.68) < 0.05 + 0.2 * depth && wave > 0.6) {
          r = 230;
          g = 225;
          b = 190;
        }
      }
      uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
    }
  }
  return pixels;
}

}  // namespace player_sim
