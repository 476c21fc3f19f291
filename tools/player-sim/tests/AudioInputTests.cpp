// Audio input of the simulator: WAV and Ogg Vorbis decoding, the reasons it
// gives for bad files, and the audio frames it builds from what it decoded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AudioFileLoader.h"
#include "LevelBuilder.h"
#include "OggDecoder.h"
#include "WavDecoder.h"
#include "platform/Win32Resources.h"

namespace {

using namespace player_sim;

// Writes little-endian, the byte order RIFF uses for every integer field.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
// Copies exactly four characters with no terminator, the size of a RIFF chunk ID.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

struct WavShape {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bits = 16;
  uint32_t frames = 100;
  bool withInfo = false;
  // Lets a test declare a data chunk larger than the bytes that follow, to provoke the truncation
  // reason.
  uint32_t declaredDataBytes = 0;  // 0: the real size
};

// A WAV file with a ramp in every channel.
std::vector<uint8_t> MakeWav(const WavShape& shape) {
  std::vector<uint8_t> data;
  // Integer division: 12 bits give 1 byte per sample, and no branch below writes 12-bit samples,
  // so that shape has an empty data chunk and the decoder must reject it by its bits field alone.
  const uint16_t bytesPerSample = shape.bits / 8;
  for (uint32_t f = 0; f < shape.frames; ++f) {
    for (uint16_t c = 0; c < shape.channels; ++c) {
      // Frame f holds f * 100, so frame 10 holds 1000, which the decode test expects back as 1000
      // / 32768.
      if (shape.bits == 16) Put16(data, static_cast<uint16_t>(static_cast<int16_t>(f * 100)));
      // 8-bit WAV samples are unsigned with 128 as silence; frame 64 stores 192, which decodes to
      // 64 / 128.
      if (shape.bits == 8) data.push_back(static_cast<uint8_t>(128 + f % 100));
      if (shape.bits == 32) {
        // A float ramp from 0 towards 1; with the default 100 frames, frame 50 holds exactly 0.5.
        const float value = static_cast<float>(f) / shape.frames;
        uint32_t raw;
        std::memcpy(&raw, &value, 4);
        Put32(data, raw);
      }
    }
  }
  std::vector<uint8_t> info;
  // Each INFO subchunk is an ID, a size that counts the closing NUL, the text, and a pad byte when
  // that size is odd, since RIFF chunks start on even offsets: "Wave Title" plus NUL is 11 bytes,
  // padded to 12.
  if (shape.withInfo) {
    PutTag(info, "INFO");
    for (const auto& [tag, text] : {std::pair{"INAM", "Wave Title"},
                                    {"IART", "Wave Artist"},
                                    {"IPRD", "Wave Album"},
                                    {"ICRD", "1999-05-01"}}) {
      PutTag(info, tag);
      const std::string value = std::string(text) + '\0';
      Put32(info, static_cast<uint32_t>(value.size()));
      info.insert(info.end(), value.begin(), value.end());
      if (value.size() % 2 != 0) info.push_back(0);
    }
  }
  std::vector<uint8_t> file;
  PutTag(file, "RIFF");
  // A placeholder for the RIFF size, patched at the end once the whole file is known; the size
  // excludes the 8 bytes of the RIFF ID and size field.
  Put32(file, 0);
  PutTag(file, "WAVE");
  PutTag(file, "fmt ");
  // A 16-byte fmt body: format tag, channels, sample rate, byte rate, block align and bits per
  // sample, in that order.
  Put32(file, 16);
  Put16(file, shape.formatTag);
  Put16(file, shape.channels);
  Put32(file, shape.sampleRate);
  Put32(file, shape.sampleRate * bytesPerSample * shape.channels);
  Put16(file, static_cast<uint16_t>(bytesPerSample * shape.channels));
  Put16(file, shape.bits);
  if (!info.empty()) {
    PutTag(file, "LIST");
    Put32(file, static_cast<uint32_t>(info.size()));
    file.insert(file.end(), info.begin(), info.end());
  }
  PutTag(file, "data");
  Put32(file, shape.declaredDataBytes != 0 ? shape.declaredDataBytes : static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  const uint32_t riffSize = static_cast<uint32_t>(file.size() - 8);
  std::memcpy(&file[4], &riffSize, 4);
  return file;
}

std::vector<uint8_t> ReadFixture(const char* name) {
  // A missing fixture reads as an empty vector, which the Ogg test's size assertion then reports.
  std::ifstream in(std::string(PLAYER_SIM_TEST_DATA) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(WavDecoder, DecodesPcmAndFloatWithTags) {
  WavShape stereo;
  stereo.withInfo = true;
  std::vector<uint8_t> file = MakeWav(stereo);
  AudioDecodeResult result = DecodeWav(file.data(), file.size());
  ASSERT_TRUE(result.clip) << result.error;
  EXPECT_EQ(result.clip->channels, 2);
  EXPECT_EQ(result.clip->sampleRate, 44100);
  EXPECT_EQ(result.clip->FrameCount(), 100u);
  // Samples are interleaved, so index 2 * 10 is the left channel of frame 10.
  EXPECT_FLOAT_EQ(result.clip->samples[2 * 10], 1000.0f / 32768.0f);
  EXPECT_EQ(result.clip->tags.title, "Wave Title");
  EXPECT_EQ(result.clip->tags.artist, "Wave Artist");
  EXPECT_EQ(result.clip->tags.album, "Wave Album");
  EXPECT_EQ(result.clip->tags.year, "1999-05-01");

  WavShape mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  file = MakeWav(mono8);
  result = DecodeWav(file.data(), file.size());
  ASSERT_TRUE(result.clip) << result.error;
  EXPECT_EQ(result.clip->channels, 1);
  // With one channel, index 64 is frame 64 itself.
  EXPECT_FLOAT_EQ(result.clip->samples[64], 64.0f / 128.0f);

  WavShape floats;
  floats.formatTag = 3;
  floats.bits = 32;
  file = MakeWav(floats);
  result = DecodeWav(file.data(), file.size());
  ASSERT_TRUE(result.clip) << result.error;
  // Index 2 * 50 + 1 is the right channel of frame 50, which holds the ramp's 0.5.
  EXPECT_FLOAT_EQ(result.clip->samples[2 * 50 + 1], 0.5f);
}

TEST(WavDecoder, NamesTheReasonForBadFiles) {
  WavShape compressed;
  compressed.formatTag = 0x55;
  WavShape surround;
  surround.channels = 6;
  WavShape twelveBit;
  twelveBit.bits = 12;
  WavShape overlong;
  overlong.declaredDataBytes = 100000;
  std::vector<uint8_t> headerOnly = MakeWav(WavShape{});
  // The fmt chunk's body runs from byte 20 to byte 35, so 30 bytes end the file inside it.
  headerOnly.resize(30);
  std::vector<uint8_t> notWave = MakeWav(WavShape{});
  // Byte 8 is the form type that follows "RIFF" and its 4-byte size.
  std::memcpy(&notWave[8], "AVI ", 4);

  const struct {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"compressed", MakeWav(compressed), "unsupported format: compressed"},
      {"six channels", MakeWav(surround), "unsupported format: 6 channels"},
      {"12-bit", MakeWav(twelveBit), "unsupported format: 12-bit"},
      {"data cut short", MakeWav(overlong), "truncated: the data chunk declares 100000 bytes"},
      {"header cut short", headerOnly, "truncated"},
      {"RIFF but not WAVE", notWave, "not WAVE"},
      {"eleven bytes", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, "truncated"},
  };
  // The reason is matched as a substring, so the decoder may add detail around it, as the data
  // chunk case shows with its declared byte count.
  for (const auto& c : cases) {
    const AudioDecodeResult result = DecodeWav(c.file.data(), c.file.size());
    EXPECT_FALSE(result.clip) << c.name;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.name << ": got \"" << result.error << "\"";
  }
}

TEST(OggDecoder, DecodesVorbisWithCommentsAndRejectsCutOrForeignStreams) {
  const std::vector<uint8_t> file = ReadFixture("tone.ogg");
  ASSERT_GT(file.size(), 1000u);
  AudioDecodeResult result = DecodeOggVorbis(file.data(), file.size());
  ASSERT_TRUE(result.clip) << result.error;
  EXPECT_EQ(result.clip->channels, 2);
  EXPECT_EQ(result.clip->sampleRate, 22050);
  EXPECT_NEAR(result.clip->DurationSeconds(), 0.6, 0.02);
  EXPECT_EQ(result.clip->tags.title, "Ogg Fixture");
  EXPECT_EQ(result.clip->tags.artist, "Fixture Artist");
  EXPECT_EQ(result.clip->tags.album, "Fixture Album");
  EXPECT_EQ(result.clip->tags.year, "2003");

  // Both a cut within the first 200 bytes and a cut at 70 % of the file must give no clip and a
  // truncation reason, not a partly decoded one.
  const std::vector<uint8_t> headersCut(file.begin(), file.begin() + 200);
  result = DecodeOggVorbis(headersCut.data(), headersCut.size());
  EXPECT_FALSE(result.clip);
  EXPECT_NE(result.error.find("truncated"), std::string::npos) << result.error;

  const std::vector<uint8_t> audioCut(file.begin(), file.begin() + file.size() * 7 / 10);
  result = DecodeOggVorbis(audioCut.data(), audioCut.size());
  EXPECT_FALSE(result.clip);
  EXPECT_NE(result.error.find("truncated"), std::string::npos) << result.error;

  std::vector<uint8_t> foreign = file;
  // The first Ogg page has a 27-byte header, and with one lacing byte its payload starts at byte
  // 28, so this overwrites the packet type and signature of the identification header.
  std::memcpy(&foreign[28], "OpusHead", 8);  // an Opus identification header instead
  result = DecodeOggVorbis(foreign.data(), foreign.size());
  EXPECT_FALSE(result.clip);
  EXPECT_NE(result.error.find("not Vorbis"), std::string::npos) << result.error;
}

class AudioFileLoaderTest : public ::testing::Test {
 protected:
  // A per-process folder in the temporary folder keeps concurrent test processes apart; the
  // creation result is not checked.
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    mFolder = std::wstring(folder) + L"player-sim-audio-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(mFolder.c_str(), nullptr);
  }
  // Only files written through Write are deleted, so RemoveDirectoryW fails if anything else was
  // left in the folder.
  void TearDown() override {
    for (const std::wstring& file : mFiles) DeleteFileW(file.c_str());
    RemoveDirectoryW(mFolder.c_str());
  }
  // The inner scope closes the handle before the path is returned, so the loader can open the
  // file; CREATE_ALWAYS replaces any earlier file, and write errors are not checked.
  std::wstring Write(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    const std::wstring path = mFolder + L"\\" + name;
    {
      const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      DWORD written = 0;
      WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    mFiles.push_back(path);
    return path;
  }

  std::wstring mFolder;
  std::vector<std::wstring> mFiles;
};

// An Ogg stream saved under a .wav name must decode, so the loader chooses its decoder by the
// bytes' signature, not by the extension; the missing path is never written, and the folder case
// passes the directory itself.
TEST_F(AudioFileLoaderTest, ChoosesTheDecoderBySignatureAndExplainsFailures) {
  const std::string text = "Just some notes, not music at all.\n";
  const struct {
    const char* name;
    std::wstring path;
    const char* reason;  // nullptr: decodes
  } cases[] = {
      {"wav", Write(L"good.wav", MakeWav(WavShape{})), nullptr},
      {"ogg named .wav", Write(L"actually-ogg.wav", ReadFixture("tone.ogg")), nullptr},
      {"missing", mFolder + L"\\missing.wav", "file not found"},
      {"folder", mFolder, "is a folder"},
      {"empty", Write(L"empty.wav", {}), "empty file"},
      {"text", Write(L"notes.ogg", std::vector<uint8_t>(text.begin(), text.end())), "not an audio file"},
      {"tiny", Write(L"tiny.wav", {'R', 'I'}), "truncated"},
  };
  for (const auto& c : cases) {
    const AudioDecodeResult result = LoadAudioFile(c.path);
    if (c.reason == nullptr) {
      EXPECT_TRUE(result.clip) << c.name << ": " << result.error;
    } else {
      EXPECT_FALSE(result.clip) << c.name;
      EXPECT_NE(result.error.find(c.reason), std::string::npos)
          << c.name << ": got \"" << result.error << "\"";
    }
  }
}

// Channel 0 carries the full amplitude and every other channel half of it, so row 1 of a stereo
// clip is the quieter one.
AudioClip Sine(int channels, float frequency, float amplitude, int frames) {
  AudioClip clip;
  clip.sampleRate = 44100;
  clip.channels = channels;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      clip.samples.push_back(amplitude * std::sin(2.0f * 3.14159265f * frequency * i / 44100.0f) *
                             (c == 0 ? 1 : 0.5f));
    }
  }
  return clip;
}

TEST(LevelBuilder, FillsWaveformSpectrumStateAndTimeLikeThePlayer) {
  LevelBuilder builder;
  TimedLevel levels{};
  const AudioClip clip = Sine(2, 1000.0f, 0.5f, 44100);
  // Frame 22050 at 44100 Hz is half a second in, hence the timestamp of 5,000,000 in 100-ns units,
  // and an amplitude of 0.5 swings the waveform bytes 64 either side of 128.
  builder.Build(clip, 22050, play_state, levels);
  EXPECT_EQ(levels.state, play_state);
  EXPECT_EQ(levels.timeStamp, 5000000) << "half a second in 100-ns units";
  const auto [low, high] = std::minmax_element(levels.waveform[0], levels.waveform[0] + SA_BUFFER_SIZE);
  EXPECT_NEAR(*high, 128 + 64, 2);
  EXPECT_NEAR(*low, 128 - 64, 2);
  const auto loudest =
      std::max_element(levels.frequency[0], levels.frequency[0] + SA_BUFFER_SIZE) - levels.frequency[0];
  // The expected cell is 1000 Hz divided by a cell width of 22050 / 1024, about 21.5 Hz, less one:
  // 46.4 - 1 = 45.4, so cells 44 to 46 pass.
  EXPECT_NEAR(static_cast<double>(loudest), 1000.0 / (22050.0 / 1024) - 1, 1.5) << "the 1 kHz cell";
  EXPECT_LT(levels.frequency[0][600], levels.frequency[0][loudest] / 3);
  EXPECT_GT(levels.frequency[0][loudest], levels.frequency[1][loudest])
      << "row 1 is the quieter right channel";

  // Before the clip starts there is only silence.
  builder.Build(clip, 0, play_state, levels);
  // Cell 45 is the 1 kHz cell of the build above, now 0 because every sample before the clip's
  // start is silence.
  EXPECT_EQ(levels.waveform[1][500], 128);
  EXPECT_EQ(levels.frequency[0][45], 0);
}

TEST(LevelBuilder, MonoLeavesRowOneZeroOrGarbageAndSilenceIsACentreLine) {
  const AudioClip mono = Sine(1, 440.0f, 0.8f, 8000);
  TimedLevel levels{};
  LevelBuilder builder;
  // Frame 4000 is the middle of the 8000-frame clip; the default builder leaves both rows of
  // channel 1 all zeros.
  builder.Build(mono, 4000, play_state, levels);
  EXPECT_TRUE(std::all_of(levels.waveform[1], levels.waveform[1] + SA_BUFFER_SIZE,
                          [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(levels.frequency[1], levels.frequency[1] + SA_BUFFER_SIZE,
                          [](unsigned char b) { return b == 0; }));
  EXPECT_NE(levels.waveform[0][500], 0) << "row 0 holds the music";

  // In garbage mode, row 1 must hold more than 100 distinct byte values, must differ from row 0,
  // and must change between two successive builds.
  LevelBuilder garbage(MonoRowOne::kGarbage);
  garbage.Build(mono, 4000, play_state, levels);
  std::vector<unsigned char> first(levels.waveform[1], levels.waveform[1] + SA_BUFFER_SIZE);
  EXPECT_NE(std::memcmp(levels.waveform[0], first.data(), SA_BUFFER_SIZE), 0) << "not a copy of row 0";
  EXPECT_GT(std::set<unsigned char>(first.begin(), first.end()).size(), 100u);
  garbage.Build(mono, 4000, play_state, levels);
  EXPECT_NE(std::memcmp(levels.waveform[1], first.data(), SA_BUFFER_SIZE), 0) << "new garbage every frame";

  // BuildSilence needs no builder or clip; it takes the state and timestamp as given, and the 2 *
  // SA_BUFFER_SIZE spans below cover both rows because each row array is contiguous.
  LevelBuilder::BuildSilence(pause_state, 1234, levels);
  EXPECT_EQ(levels.state, pause_state);
  EXPECT_EQ(levels.timeStamp, 1234);
  EXPECT_TRUE(std::all_of(&levels.waveform[0][0], &levels.waveform[0][0] + 2 * SA_BUFFER_SIZE,
                          [](unsigned char b) { return b == 128; }));
  EXPECT_TRUE(std::all_of(&levels.frequency[0][0], &levels.frequency[0][0] + 2 * SA_BUFFER_SIZE,
                          [](unsigned char b) { return b == 0; }));
}

TEST(LevelBuilder, SpectrumScaleRunsFromTheFloorToFullScale) {
  // The checked points fit a scale linear in decibels: 255 at 0 dB and about 170 at -24 dB put 0
  // at -72 dB, so 1e-5 (-100 dB) clamps to 0 and 4.0 clamps to 255.
  EXPECT_EQ(ScaleMagnitude(0.0f), 0);
  EXPECT_EQ(ScaleMagnitude(1e-5f), 0);
  EXPECT_EQ(ScaleMagnitude(1.0f), 255);
  EXPECT_EQ(ScaleMagnitude(4.0f), 255);
  EXPECT_NEAR(ScaleMagnitude(0.0631f), 170, 2) << "-24 dB";
}

}  // namespace
