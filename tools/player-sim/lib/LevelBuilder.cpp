/*
 * Turns the clip samples that end at a frame position into a TimedLevel. For each channel up to
 * two it writes SA_BUFFER_SIZE waveform bytes centred on 128 and SA_BUFFER_SIZE spectrum cells,
 * taken from a Hann-windowed 2048-point FFT and put on a decibel scale. SampleAt returns 0 outside
 * the clip, so positions near the start read as silence. Build writes the rows, Spectrum reuses
 * the builder's mBuffer and mWindow, and for mono media FillMonoRowOne writes row 1 using the
 * builder's own generator state.
 */
#include "LevelBuilder.h"

#include <algorithm>
#include <cmath>

namespace player_sim {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFloorDecibels = -72.0f;
constexpr double kTopFrequency = 22050.0;

float SampleAt(const AudioClip& clip, int64_t frame, int channel) {
  if (frame < 0 || static_cast<size_t>(frame) >= clip.FrameCount()) return 0.0f;
  // Channels past the last one read the last, so a mono clip feeds both rows the same data.
  const int source = std::min(channel, clip.channels - 1);
  return clip
      .samples[static_cast<size_t>(frame) * static_cast<size_t>(clip.channels) + static_cast<size_t>(source)];
}

// An in-place radix-2 forward transform: a bit-reversal reorder, then butterflies of growing
// length. The size must be a power of two, as kFftSize is.
void Fft(std::vector<std::complex<float>>& data) {
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const float angle = -2.0f * kPi / static_cast<float>(length);
    const std::complex<float> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length) {
      std::complex<float> twiddle(1.0f, 0.0f);
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<float> even = data[start + k];
        const std::complex<float> odd = data[start + k + length / 2] * twiddle;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
        twiddle *= step;
      }
    }
  }
}

int64_t TimeStampOf(const AudioClip& clip, size_t position) {
  // In units of 1/10,000,000 second: position 44100 at 44100 Hz gives 10,000,000; a sample rate of
  // 0 gives 0.
  return clip.sampleRate > 0 ? static_cast<int64_t>(position) * 10000000LL / clip.sampleRate : 0;
}

}  // namespace

unsigned char ScaleMagnitude(float amplitude) {
  if (amplitude <= 0.0f) return 0;
  const float decibels = 20.0f * std::log10(amplitude);
  // e.g. amplitude 1.0 is 0 dB and gives 255; 0.5 is about -6.02 dB and gives (65.98 / 72) * 255 ≈
  // 233.7, truncated to 233; amplitudes at or below -72 dB clamp to 0.
  const float scaled = (decibels - kFloorDecibels) / -kFloorDecibels * 255.0f;
  return static_cast<unsigned char>(std::clamp(scaled, 0.0f, 255.0f));
}

LevelBuilder::LevelBuilder(MonoRowOne monoRowOne) : mMonoRowOne(monoRowOne), mBuffer(kFftSize) {
  for (int i = 0; i < kFftSize; ++i) {
    // A symmetric Hann window (N - 1 denominator), computed once and reused for every frame.
    mWindow[i] =
        0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(i) / static_cast<float>(kFftSize - 1));
  }
}

void LevelBuilder::BuildSilence(PlayerState state, int64_t timeStamp, TimedLevel& levels) {
  // Each row is SA_BUFFER_SIZE cells and the two rows lie back to back, so a single fill covers
  // both.
  std::fill(&levels.waveform[0][0], &levels.waveform[0][0] + 2 * SA_BUFFER_SIZE, 128);
  std::fill(&levels.frequency[0][0], &levels.frequency[0][0] + 2 * SA_BUFFER_SIZE, 0);
  levels.state = state;
  levels.timeStamp = timeStamp;
}

void LevelBuilder::Build(const AudioClip& clip, size_t position, PlayerState state, TimedLevel& levels) {
  levels.state = state;
  levels.timeStamp = TimeStampOf(clip, position);
  const int rows = clip.channels >= 2 ? 2 : 1;
  for (int channel = 0; channel < rows; ++channel) {
    for (int i = 0; i < SA_BUFFER_SIZE; ++i) {
      const float sample = SampleAt(clip, static_cast<int64_t>(position) - SA_BUFFER_SIZE + i, channel);
      // Samples are clamped to [-1, 1]; 1.0 gives 255, 0 gives 128 and -1.0 gives 1, so the byte
      // never reaches 0.
      const long byte = std::lround(std::clamp(sample, -1.0f, 1.0f) * 127.0f) + 128;
      levels.waveform[channel][i] = static_cast<unsigned char>(std::clamp(byte, 0L, 255L));
    }
    Spectrum(clip, position, channel, levels.frequency[channel]);
  }
  if (rows == 1) FillMonoRowOne(levels);
}

void LevelBuilder::FillMonoRowOne(TimedLevel& levels) {
  if (mMonoRowOne == MonoRowOne::kZeros) {
    std::fill(levels.waveform[1], levels.waveform[1] + SA_BUFFER_SIZE, 0);
    std::fill(levels.frequency[1], levels.frequency[1] + SA_BUFFER_SIZE, 0);
    return;
  }
  auto next = [this] {
    mGarbageState ^= mGarbageState << 13;
    mGarbageState ^= mGarbageState >> 17;
    mGarbageState ^= mGarbageState << 5;
    // Each call advances the shift-and-xor state and returns its top byte, so every frame gets
    // different bytes.
    return static_cast<unsigned char>(mGarbageState >> 24);
  };
  for (int i = 0; i < SA_BUFFER_SIZE; ++i) {
    levels.waveform[1][i] = next();
    levels.frequency[1][i] = next();
  }
}

void LevelBuilder::Spectrum(const AudioClip& clip, size_t position, int channel, unsigned char* cells) {
  for (int i = 0; i < kFftSize; ++i) {
    mBuffer[i] = {SampleAt(clip, static_cast<int64_t>(position) - kFftSize + i, channel) * mWindow[i], 0.0f};
  }
  Fft(mBuffer);
  // The Hann window halves a sinusoid's peak; the one-sided spectrum halves it again.
  const float normalise = 4.0f / static_cast<float>(kFftSize);
  const double binHz = static_cast<double>(clip.sampleRate) / kFftSize;
  for (int cell = 0; cell < SA_BUFFER_SIZE; ++cell) {
    // Cells run from about 20 Hz up to 22050 Hz whatever the sample rate.
    const double frequency = (cell + 1) * kTopFrequency / SA_BUFFER_SIZE;
    // e.g. at 44100 Hz a bin is about 21.53 Hz; the last cell, 22050 Hz, lands on bin 1024 =
    // kFftSize / 2 and reads 0. At 22050 Hz every cell above 11025 Hz lands past half the FFT and
    // also reads 0.
    const auto bin = static_cast<size_t>(std::lround(frequency / binHz));
    cells[cell] =
        bin < static_cast<size_t>(kFftSize / 2) ? ScaleMagnitude(std::abs(mBuffer[bin]) * normalise) : 0;
  }
}

}  // namespace player_sim
