/*
 * Checks how AudioHandoff turns one frame of byte waveform and frequency rows into float waveform
 * and spectrum arrays, and how it hands those arrays out to sample requests. Convert fills the
 * arrays from a frame. SetChannelCount decides whether row one or row zero serves as the right
 * channel. ServeSamples copies a slice into a request's buffers, and Silence zeroes the output and
 * restarts the slices. The expected values follow waveform[i] = 0.0027 × (left[2i] + right[2i] −
 * 254) and spectrum[i] = 0.2 × (left[i+24] + right[i+24]).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "plugin/AudioHandoff.h"

namespace {

// Sets every byte of each row to one value, so every converted sample must come out equal and each
// case's expected float can be worked out by hand.
TimedLevel UniformFrame(unsigned char left, unsigned char right, unsigned char leftBin,
                        unsigned char rightBin) {
  TimedLevel frame{};
  std::memset(frame.waveform[0], left, SA_BUFFER_SIZE);
  std::memset(frame.waveform[1], right, SA_BUFFER_SIZE);
  std::memset(frame.frequency[0], leftBin, SA_BUFFER_SIZE);
  std::memset(frame.frequency[1], rightBin, SA_BUFFER_SIZE);
  return frame;
}

// Every byte different, so a wrong index or stride shows.
TimedLevel RampFrame() {
  TimedLevel frame{};
  for (int i = 0; i < SA_BUFFER_SIZE; ++i) {
    frame.waveform[0][i] = static_cast<unsigned char>(i * 7);
    frame.waveform[1][i] = static_cast<unsigned char>(i * 3 + 1);
    frame.frequency[0][i] = static_cast<unsigned char>(i);
    frame.frequency[1][i] = static_cast<unsigned char>(255 - i);
  }
  return frame;
}

struct Buffers {
  // Holds 1024 floats, twice the most any request is given, so the element at the returned count
  // exists; if it still holds -99, nothing was written past the count.
  std::vector<float> waveform = std::vector<float>(1024, -99.0f);
  std::vector<float> spectrum = std::vector<float>(1024, -99.0f);

  SampleRequest Request(int32_t waveformCapacity, int32_t spectrumCapacity) {
    SampleRequest request{};
    request.mWaveformCapacity = waveformCapacity;
    request.mWaveform.Set(waveform.data());
    request.mSpectrumCapacity = spectrumCapacity;
    request.mSpectrum.Set(spectrum.data());
    // Counts start at -1, so a request that ServeSamples never fills fails the checks instead of
    // passing with zero.
    request.mWaveformCount = -1;
    request.mSpectrumCount = -1;
    return request;
  }
};

TEST(AudioHandoff, ConvertsUniformFramesToTheDocumentedValues) {
  struct Case {
    unsigned char left, right, leftBin, rightBin;
    float waveform, spectrum;
  };
  const Case cases[] = {
      {128, 128, 0, 0, 0.0054f, 0.0f},  // centre is 254, not 256
      {255, 255, 255, 255, 0.6912f, 102.0f},
      {0, 0, 10, 20, -0.6858f, 6.0f},
      {127, 127, 1, 0, 0.0f, 0.2f},
  };
  for (const Case& c : cases) {
    // A new object for each case, so no earlier frame or channel count carries over.
    AudioHandoff audio;
    audio.Convert(UniformFrame(c.left, c.right, c.leftBin, c.rightBin));
    for (int i = 0; i < AudioHandoff::kWaveformSize; ++i) {
      ASSERT_FLOAT_EQ(audio.Waveform()[i], c.waveform)
          << "bytes " << int(c.left) << "," << int(c.right) << " i=" << i;
    }
    for (int i = 0; i < AudioHandoff::kSpectrumSize; ++i) {
      ASSERT_FLOAT_EQ(audio.Spectrum()[i], c.spectrum) << "bins " << int(c.leftBin) << "," << int(c.rightBin);
    }
  }
}

TEST(AudioHandoff, TakesEverySecondSampleAndSkipsTheLowestBins) {
  const TimedLevel frame = RampFrame();
  AudioHandoff audio;
  audio.Convert(frame);
  for (int i = 0; i < AudioHandoff::kWaveformSize; ++i) {
    // Worked example: i=1 reads byte 2 of each row, 14 and 7, so 14 + 7 - 254 = -233 and the
    // sample is -0.6291.
    const int sum = frame.waveform[0][2 * size_t(i)] + frame.waveform[1][2 * size_t(i)] - 254;
    ASSERT_FLOAT_EQ(audio.Waveform()[i], 0.0027f * static_cast<float>(sum)) << "i=" << i;
  }
  for (int i = 0; i < AudioHandoff::kSpectrumSize; ++i) {
    // Bins 0 to 23 are skipped, so spectrum 0 comes from frequency bin 24 of both rows: 24 + 231 =
    // 255, which gives 51.
    const int sum = frame.frequency[0][i + 24] + frame.frequency[1][i + 24];
    ASSERT_FLOAT_EQ(audio.Spectrum()[i], 0.2f * static_cast<float>(sum)) << "i=" << i;
  }
}

TEST(AudioHandoff, MonoMediaReadsRowZeroForBothChannels) {
  TimedLevel frame = RampFrame();
  // What a mono frame may carry in its undefined row.
  std::memset(frame.waveform[1], 0xEE, SA_BUFFER_SIZE);
  // Rows filled with 0xEE make any read of row one show as a wrong sum wherever row zero was due.
  std::memset(frame.frequency[1], 0xEE, SA_BUFFER_SIZE);
  struct Case {
    const char* what;
    std::vector<int32_t> channelCounts;  // told in this order
    bool rowOneUsed;
  };
  const Case cases[] = {
      {"none told yet", {}, true},
      {"stereo", {2}, true},
      {"mono", {1}, false},
      {"mono after stereo", {2, 1}, false},
      {"stereo after mono", {1, 2}, true},
  };
  for (const Case& c : cases) {
    AudioHandoff audio;
    // Counts are applied in order and only the last one decides the row; with none given, row one
    // is read.
    for (int32_t channels : c.channelCounts) audio.SetChannelCount(channels);
    audio.Convert(frame);
    const int rightRow = c.rowOneUsed ? 1 : 0;
    for (int i = 0; i < AudioHandoff::kWaveformSize; ++i) {
      const int sum = frame.waveform[0][2 * size_t(i)] + frame.waveform[rightRow][2 * size_t(i)] - 254;
      ASSERT_FLOAT_EQ(audio.Waveform()[i], 0.0027f * static_cast<float>(sum)) << c.what << " i=" << i;
    }
    for (int i = 0; i < AudioHandoff::kSpectrumSize; ++i) {
      const int sum = frame.frequency[0][i + 24] + frame.frequency[rightRow][i + 24];
      ASSERT_FLOAT_EQ(audio.Spectrum()[i], 0.2f * static_cast<float>(sum)) << c.what << " i=" << i;
    }
  }
}

TEST(AudioHandoff, SuccessiveRequestsSeeSuccessiveSlices) {
  struct Step {
    int32_t waveformCapacity, spectrumCapacity;
    int32_t count, firstSample, spectrumCount;
    bool freshAfter;
  };
  // Each request starts 128 samples after the previous start and wraps after 384, whatever the
  // previous request served. A slice holds min(capacity, 512 - start) samples, so capacity 100 at
  // start 256 gives 100 and capacity 512 at start 128 gives 384. The spectrum is always served
  // from bin 0, up to 256 values, and only the first request after Convert reports fresh.
  const Step steps[] = {
      {1024, 1024, 512, 0, 256, true},   {1024, 1024, 384, 128, 256, false}, {100, 10, 100, 256, 10, false},
      {1024, 256, 128, 384, 256, false}, {1024, 1024, 512, 0, 256, false},   {512, 255, 384, 128, 255, false},
  };
  AudioHandoff audio;
  audio.Convert(RampFrame());
  int index = 0;
  for (const Step& s : steps) {
    Buffers buffers;
    SampleRequest request = buffers.Request(s.waveformCapacity, s.spectrumCapacity);
    const bool fresh = audio.ServeSamples(request);
    EXPECT_EQ(request.mWaveformCount, s.count) << "request " << index;
    EXPECT_EQ(request.mSpectrumCount, s.spectrumCount) << "request " << index;
    EXPECT_EQ(fresh, s.freshAfter) << "request " << index;
    // The waveform buffer must match the converted samples from the slice's start, not from sample
    // 0.
    EXPECT_EQ(0,
              std::memcmp(buffers.waveform.data(), audio.Waveform() + s.firstSample, s.count * sizeof(float)))
        << "request " << index;
    EXPECT_EQ(0, std::memcmp(buffers.spectrum.data(), audio.Spectrum(), s.spectrumCount * sizeof(float)))
        << "request " << index;
    EXPECT_EQ(buffers.waveform[s.count], -99.0f) << "wrote past the count, request " << index;
    EXPECT_EQ(buffers.spectrum[s.spectrumCount], -99.0f) << "wrote past the count, request " << index;
    ++index;
  }
}

TEST(AudioHandoff, SilenceAndNewFramesRestartTheSlices) {
  AudioHandoff audio;
  audio.Convert(UniformFrame(255, 255, 255, 255));
  Buffers buffers;
  SampleRequest request = buffers.Request(1024, 1024);
  audio.ServeSamples(request);
  audio.ServeSamples(request);
  // Silence zeroes what is served and resets the request count, so the next request is fresh again
  // and starts at sample 0.
  audio.Silence();
  EXPECT_EQ(audio.SampleRequests(), 0);
  EXPECT_TRUE(audio.ServeSamples(request));
  EXPECT_EQ(request.mWaveformCount, 512);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(buffers.waveform[i], 0.0f) << "i=" << i;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(buffers.spectrum[i], 0.0f) << "i=" << i;
}

TEST(AudioHandoff, UntrustedRequestsNeverWriteOutOfBounds) {
  struct Case {
    const char* what;
    int32_t waveformCapacity, spectrumCapacity;
    bool nullWaveform, nullSpectrum;
    int32_t count, spectrumCount;
  };
  // Capacities below one and null destinations give a count of zero for that array; capacities
  // above the array sizes are cut to 512 and 256.
  const Case cases[] = {
      {"negative capacities", -1, -5000, false, false, 0, 0},
      {"minimum capacities", INT32_MIN, INT32_MIN, false, false, 0, 0},
      {"null destinations", 1024, 1024, true, true, 0, 0},
      {"null waveform only", 1024, 1024, true, false, 0, 256},
      {"zero capacities", 0, 0, false, false, 0, 0},
      {"huge capacities", INT32_MAX, INT32_MAX, false, false, 512, 256},
  };
  for (const Case& c : cases) {
    AudioHandoff audio;
    audio.Convert(RampFrame());
    Buffers buffers;
    SampleRequest request = buffers.Request(c.waveformCapacity, c.spectrumCapacity);
    if (c.nullWaveform) request.mWaveform.Set(nullptr);
    if (c.nullSpectrum) request.mSpectrum.Set(nullptr);
    // These fields are filled with known values to show that ServeSamples leaves fields it does
    // not serve exactly as they were.
    request.mEngineHeader = 0x11223344;
    request.mEngineReserved = 0x5566778899AABBCCll;
    audio.ServeSamples(request);
    EXPECT_EQ(request.mWaveformCount, c.count) << c.what;
    EXPECT_EQ(request.mSpectrumCount, c.spectrumCount) << c.what;
    EXPECT_EQ(buffers.waveform[c.count], -99.0f) << c.what;
    EXPECT_EQ(buffers.spectrum[c.spectrumCount], -99.0f) << c.what;
    EXPECT_EQ(request.mEngineHeader, 0x11223344) << c.what;
    EXPECT_EQ(request.mEngineReserved, 0x5566778899AABBCCll) << c.what;
  }
}

TEST(AudioHandoff, FramesAndRequestsAllocateNothing) {
  AudioHandoff audio;
  const TimedLevel frame = RampFrame();
  Buffers buffers;
  SampleRequest request = buffers.Request(512, 256);
  // Only allocations made while the scope lives are counted, so building the AudioHandoff, the
  // frame and the buffers above does not count.
  allocation_counter::Scope scope;
  for (int frameIndex = 0; frameIndex < 100; ++frameIndex) {
    audio.Convert(frame);
    for (int i = 0; i < 4; ++i) audio.ServeSamples(request);
    // Silence is called inside the loop so that its path is measured as well.
    audio.Silence();
  }
  EXPECT_EQ(scope.Made(), 0);
}

}  // namespace
