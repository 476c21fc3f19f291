#include "plugin/AudioHandoff.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

namespace {

constexpr float kWaveformScale = 0.0027f;
// Two channels of unsigned samples centred on 127; the sum is recentred on 254.
constexpr int kWaveformCentre = 254;
constexpr float kSpectrumScale = 0.2f;

// The engine's capacities and destinations are not trusted: a negative
// capacity or a missing destination receives nothing.
int32_t Granted(int32_t capacity, const float* destination, int32_t available) {
  if (destination == nullptr || capacity <= 0) return 0;
  return std::min(capacity, available);
}

}  // namespace

void AudioHandoff::Convert(const TimedLevel& frame) {
  mSampleRequests = 0;
  // The frame's bytes may alias anything; restrict lets the loops vectorise.
  // Mono counts row 0 twice, so a mono track is as loud as the same sound in
  // stereo.
  const int rightRow = mChannelCount == 1 ? 0 : 1;
  const unsigned char* __restrict left = frame.waveform[0];
  const unsigned char* __restrict right = frame.waveform[rightRow];
  float* __restrict waveform = mWaveform;
  for (int i = 0; i < kWaveformSize; ++i) {
    waveform[i] =
        kWaveformScale * static_cast<float>(left[2 * size_t(i)] + right[2 * size_t(i)] - kWaveformCentre);
  }
  const unsigned char* __restrict leftBins = frame.frequency[0] + kSkippedBins;
  const unsigned char* __restrict rightBins = frame.frequency[rightRow] + kSkippedBins;
  float* __restrict spectrum = mSpectrum;
  for (int i = 0; i < kSpectrumSize; ++i) {
    spectrum[i] = kSpectrumScale * static_cast<float>(leftBins[i] + rightBins[i]);
  }
}

void AudioHandoff::Silence() {
  mSampleRequests = 0;
  std::fill(std::begin(mWaveform), std::end(mWaveform), 0.0f);
  std::fill(std::begin(mSpectrum), std::end(mSpectrum), 0.0f);
}

bool AudioHandoff::ServeSamples(SampleRequest& request) {
  const int32_t offset = (mSampleRequests % 4) * kSliceSize;
  float* const waveform = request.mWaveform.Get();
  const int32_t waveformCount = Granted(request.mWaveformCapacity, waveform, kWaveformSize - offset);
  request.mWaveformCount = waveformCount;
  if (waveformCount > 0) std::memcpy(waveform, mWaveform + offset, waveformCount * sizeof(float));

  float* const spectrum = request.mSpectrum.Get();
  const int32_t spectrumCount = Granted(request.mSpectrumCapacity, spectrum, kSpectrumSize);
  request.mSpectrumCount = spectrumCount;
  if (spectrumCount > 0) std::memcpy(spectrum, mSpectrum, spectrumCount * sizeof(float));

  // An engine polling for ever without new frames must not overflow the
  // count; restarting at 4 keeps both the slice order and the stale state.
  mSampleRequests = mSampleRequests == INT32_MAX ? 4 : mSampleRequests + 1;
  return mSampleRequests < 2;
}
