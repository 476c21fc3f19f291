// The registered plug-in with the installed sample engine, driven by the
// simulated player in this process: what the engine draws while music plays
// and while paused, trips into full screen and back, album art from the
// player's picture URL and from beside the track, mono media, an engine that
// refuses its first attach, the insets under the player's skin bar, the
// pacing figure, and a clean shutdown.
// Runs only in a Wine prefix prepared by RunPlayerSimEndToEnd.cmake.
#include <gtest/gtest.h>
#include <ole2.h>
#include <stb_image_write.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "EmbeddedPictures.h"
#include "PictureChecks.h"
#include "PlayerSession.h"
#include "Playlist.h"
#include "PngFile.h"
#include "SimMedia.h"
#include "platform/Win32Resources.h"
#include "sample-engine/SceneLayout.h"

namespace {

using namespace player_sim;

// Every session's pane and every layout the checks compute use this size, so captured pictures and
// computed regions line up.
constexpr int kPaneWidth = 800;
constexpr int kPaneHeight = 450;

// A script that fails to parse is recorded as a test failure, but the options are still returned
// and played.
SessionOptions OptionsFor(double seconds, const wchar_t* script) {
  SessionOptions options;
  options.seconds = seconds;
  options.progress = false;
  options.paneWidth = kPaneWidth;
  options.paneHeight = kPaneHeight;
  std::string error;
  EXPECT_TRUE(ParseScript(script, options.script, error)) << error;
  return options;
}

// The second argument to BuildPlaylist is empty; the session is destroyed when this returns, after
// Run has produced the report.
SessionReport Play(const SessionOptions& options) {
  PlaylistResult playlist = BuildPlaylist(options, L"");
  EXPECT_TRUE(playlist.error.empty()) << playlist.error;
  PlayerSession session(options, std::move(playlist.items));
  return session.Run();
}

void ExpectCleanShutdown(const SessionReport& report) {
  EXPECT_EQ(report.sinksLeftAdvised, 0u) << "SetCore(NULL) unadvises the plug-in";
}

// The scope's rows across the whole visible width, so a trace wider than the scope box still
// counts.
Region ScopeRows(const sample_engine::SceneLayout& layout) {
  return {layout.visible.left, layout.scope.top, layout.visible.right, layout.scope.bottom};
}

Region TextBand(const sample_engine::SceneLayout& layout) {
  return {layout.text.left, layout.text.top, layout.text.right, layout.text.bottom};
}

// The middle of the square the engine draws the album art into, at the
// left of the text band.
Region ArtCentre(const sample_engine::SceneLayout& layout) {
  // Example: a text band 700 wide and 120 high gives side = min(120, 233) = 120, and the region is
  // the middle 60 by 60 pixels, starting 30 in from the band's left and top.
  const int side = std::min(layout.text.Height(), layout.text.Width() / 3);
  const int left = layout.text.left + side / 4;
  const int top = layout.text.top + side / 4;
  return {left, top, left + side / 2, top + side / 2};
}

// ExpectArtColour allows 12 per channel around this colour, to absorb JPEG loss and scaling.
constexpr std::array<uint8_t, 3> kArtColour = {228, 32, 196};

std::vector<uint8_t> SolidPixels(int side) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < side * side; ++i) rgb.insert(rgb.end(), kArtColour.begin(), kArtColour.end());
  return rgb;
}

// stb_image_write may call this several times for one image, so each chunk is appended to the
// vector passed as context.
void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> SolidJpeg(int side) {
  std::vector<uint8_t> jpeg;
  const std::vector<uint8_t> rgb = SolidPixels(side);
  stbi_write_jpg_to_func(&AppendTo, &jpeg, side, side, 3, rgb.data(), 95);
  return jpeg;
}

void ExpectArtColour(const Picture& pane, const char* what) {
  // Zero insets match sessions run without the skin overlay, which is how both art tests run.
  const sample_engine::SceneLayout layout =
      sample_engine::ComputeSceneLayout(pane.width, pane.height, 0, 0, 0, 0);
  const std::array<double, 3> mean = MeanColour(pane, ArtCentre(layout));
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(mean[c], kArtColour[c], 12.0) << what << ": colour channel " << c << " of the art square";
  }
}

// GetTempPathW returns the length without the terminator, and the path it writes ends in a
// backslash, so callers append names directly; if the call fails, the length is 0 and the result
// is empty.
std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1] = L"";
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder, length);
}

// The plug-in's own copies of album art left in the temporary folder.
int ArtFilesLeft() {
  WIN32_FIND_DATAW found;
  // No handle means no file matched, so the count is 0 rather than an error.
  const UniqueFindHandle search(FindFirstFileW((TemporaryFolder() + L"Lumatide Art *").c_str(), &found));
  if (!search) return 0;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileW(search.Get(), &found));
  return count;
}

// 16-bit PCM at 44.1 kHz: a 440 Hz sine at half scale, the same on every
// channel.
std::vector<uint8_t> SineWav(int channels, double seconds) {
  const uint32_t rate = 44100;
  const auto frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
  std::vector<uint8_t> wav;
  auto put = [&wav](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto tag = [&wav](const char* text) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(text[i]));
  };
  tag("RIFF");
  // The RIFF size is 4 bytes for "WAVE", 24 for the fmt chunk with its header and 8 for the data
  // header, 36 in all, plus the samples.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(static_cast<uint32_t>(channels), 2);
  put(rate, 4);
  put(rate * static_cast<uint32_t>(channels) * 2, 4);
  put(static_cast<uint32_t>(channels) * 2, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    // 16000 is about half of the 16-bit full scale of 32767.
    const auto sample = static_cast<int16_t>(16000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate));
    for (int c = 0; c < channels; ++c) put(static_cast<uint16_t>(sample), 2);
  }
  return wav;
}

// A folder of its own in the temporary folder, removed with its files.
class ScratchFolder {
 public:
  explicit ScratchFolder(const wchar_t* name) : mPath(TemporaryFolder() + name) {
    CreateDirectoryW(mPath.c_str(), nullptr);
  }
  ~ScratchFolder() {
    for (const std::wstring& file : mFiles) DeleteFileW(file.c_str());
    RemoveDirectoryW(mPath.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Each path is recorded so the destructor can delete it; RemoveDirectoryW then succeeds only if
  // no other file was put in the folder.
  std::wstring Write(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    const std::wstring file = mPath + L"\\" + name;
    EXPECT_TRUE(WriteFileAtomically(file, bytes));
    mFiles.push_back(file);
    return file;
  }

 private:
  std::wstring mPath;
  std::vector<std::wstring> mFiles;
};

TEST(PlayerEndToEnd, MusicDrawsScopeAndTextAndAPauseLeavesAFlatLine) {
  const long liveBefore = LiveSimObjects();
  // Capture at 2.0 s while music plays, pause with Space at 2.3 s, and capture again at 4.2 s,
  // nearly two seconds into the pause.
  const SessionReport report = Play(OptionsFor(5.0, L"2.0:capture, 2.3:space, 4.2:capture"));
  ASSERT_TRUE(report.effectCreated) << report.problem;
  ASSERT_GT(report.pacingMessages, 0u) << "no engine frames reached the pane";
  ASSERT_TRUE(report.probeSeen) << "the sample engine did not report itself";
  EXPECT_NE(report.engineState & sample_engine::kProbeStateTrack, 0u) << "the engine got the track's title";
  EXPECT_GT(report.engineSampleRequests, 0u);
  ASSERT_EQ(report.captures.size(), 2u);

  const sample_engine::SceneLayout layout =
      sample_engine::ComputeSceneLayout(kPaneWidth, kPaneHeight, 0, 0, 0, 0);
  const Picture& music = report.captures[0].pane;
  const Picture& paused = report.captures[1].pane;
  ASSERT_EQ(music.width, kPaneWidth);
  const int musicRows = CountNonUniformRows(music, ScopeRows(layout));
  const double textVariance = LuminanceVariance(music, TextBand(layout));
  std::printf("music: %d scope rows drawn, text band variance %.0f\n", musicRows, textVariance);
  EXPECT_GT(musicRows, 20) << "an oscilloscope trace of music spans many rows";
  EXPECT_GT(textVariance, 100.0) << "title and artists are drawn";

  const int pausedRows = CountNonUniformRows(paused, ScopeRows(layout));
  EXPECT_GT(pausedRows, 0) << "the line is still drawn";
  // At most 8 non-uniform rows allows for a flat line drawn a few pixels thick.
  EXPECT_LE(pausedRows, 8) << "paused after silence the scope is a flat line";
  ExpectCleanShutdown(report);
  // The count of simulated objects alive must return to its value from before the session.
  EXPECT_EQ(LiveSimObjects(), liveBefore) << "the plug-in released every media and picture object";
}

TEST(PlayerEndToEnd, FullScreenTripThroughTheEnginesOwnWindowAndBack) {
  // Enter full screen at 1.5 s, capture there at 3.0 s, leave with Escape at 3.5 s, and capture
  // the pane again at 5.5 s.
  const SessionReport report = Play(OptionsFor(6.0, L"1.5:alt+enter, 3.0:capture, 3.5:esc, 5.5:capture"));
  ASSERT_TRUE(report.effectCreated) << report.problem;
  EXPECT_EQ(report.fullScreenTrips, 1);
  EXPECT_GT(report.fullScreenRenderCalls, 0u) << "RenderFullScreen while full screen";
  ASSERT_EQ(report.captures.size(), 2u);
  ASSERT_TRUE(report.captures[0].fullScreen.has_value()) << "the engine's BCFullscreenWindowClass window";
  const Picture& full = *report.captures[0].fullScreen;
  EXPECT_GT(LuminanceVariance(full, {0, 0, full.width, full.height}), 100.0);
  EXPECT_FALSE(report.captures[1].fullScreen.has_value())
      << "Escape asked the host, the player left full screen";
  ExpectCleanShutdown(report);
}

TEST(PlayerEndToEnd, SkinBarOverThePaneBecomesTheEnginesBottomInset) {
  SessionOptions options = OptionsFor(2.5, L"");
  // With the skin overlay the only inset the engine is given is the skin bar's height at the
  // bottom; the other three must be 0.
  options.skinOverlay = true;
  const SessionReport report = Play(options);
  ASSERT_TRUE(report.engineInsets.has_value()) << "no 'Nset' reached the engine";
  EXPECT_EQ(report.engineInsets->left, 0);
  EXPECT_EQ(report.engineInsets->top, 0);
  EXPECT_EQ(report.engineInsets->right, 0);
  EXPECT_EQ(report.engineInsets->bottom, kSkinBarHeight);
  ExpectCleanShutdown(report);
}

TEST(PlayerEndToEnd, TheEnginesOwnRequestForFullScreenReachesThePlayerAsAltEnter) {
  // Here the engine's own key, f, starts the trip instead of the player's Alt+Enter, with the same
  // capture and Escape timing.
  const SessionReport report = Play(OptionsFor(5.0, L"1.5:key:f, 3.0:capture, 3.5:esc, 4.8:capture"));
  ASSERT_TRUE(report.effectCreated) << report.problem;
  EXPECT_EQ(report.fullScreenTrips, 1) << "'FSHt' posted an Alt+Enter the player takes";
  ASSERT_EQ(report.captures.size(), 2u);
  EXPECT_TRUE(report.captures[0].fullScreen.has_value());
  EXPECT_FALSE(report.captures[1].fullScreen.has_value());
  ExpectCleanShutdown(report);
}

TEST(PlayerEndToEnd, EmbeddedPictureFromThePlayersUrlIsDrawn) {
  ScratchFolder folder(L"player-sim-e2e-embedded");
  SessionOptions options = OptionsFor(3.5, L"3.0:capture");
  options.picture = folder.Write(L"cover.png", EncodePng(SolidPixels(64), 64, 64));
  // The playlist is built here rather than through Play so its picture URL can be checked before
  // the session starts.
  PlaylistResult playlist = BuildPlaylist(options, L"");
  ASSERT_TRUE(playlist.error.empty()) << playlist.error;
  const std::wstring url = playlist.items[0].media->Description().pictureUrl;
  // rfind with a start position of 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(url.rfind(std::wstring(kPictureScheme) + L"://localhost/WMP{", 0), 0u) << "the player's URL form";
  SessionReport report;
  {
    PlayerSession session(options, std::move(playlist.items));
    report = session.Run();
  }
  ASSERT_TRUE(report.probeSeen);
  EXPECT_NE(report.engineState & sample_engine::kProbeStateArt, 0u) << "the engine loaded the picture";
  ASSERT_EQ(report.captures.size(), 1u);
  ExpectArtColour(report.captures[0].pane, "embedded picture");
  EXPECT_EQ(ArtFilesLeft(), 0) << "the plug-in's copy went with the plug-in";
  ExpectCleanShutdown(report);
}

TEST(PlayerEndToEnd, FolderJpgBesideTheTrackIsDrawn) {
  ScratchFolder folder(L"player-sim-e2e-folder-art");
  SessionOptions options = OptionsFor(3.5, L"3.0:capture");
  options.files.push_back(folder.Write(L"track.wav", SineWav(2, 5.0)));
  // Folder.jpg is written beside track.wav before Play, so it is in place when the track opens.
  folder.Write(L"Folder.jpg", SolidJpeg(64));
  const SessionReport report = Play(options);
  ASSERT_TRUE(report.probeSeen);
  EXPECT_NE(report.engineState & sample_engine::kProbeStateArt, 0u);
  ASSERT_EQ(report.captures.size(), 1u);
  ExpectArtColour(report.captures[0].pane, "Folder.jpg");
  ExpectCleanShutdown(report);
}

// With one channel the player leaves row 1 undefined: zeros must not shift
// the trace off the centre, garbage must not turn it into noise. Either way
// the scope is the one of a stereo file with both channels alike.
TEST(PlayerEndToEnd, MonoFileDrawsTheScopeOfItsStereoTwin) {
  ScratchFolder folder(L"player-sim-e2e-mono");
  const std::wstring stereo = folder.Write(L"stereo.wav", SineWav(2, 5.0));
  const std::wstring mono = folder.Write(L"mono.wav", SineWav(1, 5.0));
  const sample_engine::SceneLayout layout =
      sample_engine::ComputeSceneLayout(kPaneWidth, kPaneHeight, 0, 0, 0, 0);
  struct Scope {
    std::optional<Region> span;
    int ink = 0;
  };
  // Each call runs a whole session on one file and measures the rows the trace spans and the
  // pixels it marks; with no capture it returns an empty Scope, whose empty span fails the
  // assertion that follows.
  auto scope = [&](const std::wstring& file, bool garbage) {
    SessionOptions options = OptionsFor(3.2, L"3.0:capture");
    options.files.push_back(file);
    options.monoGarbage = garbage;
    const SessionReport report = Play(options);
    EXPECT_EQ(report.captures.size(), 1u);
    if (report.captures.empty()) return Scope{};
    const Picture& pane = report.captures[0].pane;
    return Scope{NonUniformRowSpan(pane, ScopeRows(layout)),
                 CountPixelsUnlikeRowStart(pane, ScopeRows(layout))};
  };
  const Scope twin = scope(stereo, false);
  ASSERT_TRUE(twin.span.has_value());
  // A tenth of the scope's height, used for both the centring check and the comparison of each
  // mono span with the stereo one.
  const int tolerance = layout.scope.Height() / 10;
  EXPECT_NEAR((twin.span->top + twin.span->bottom) / 2, (layout.scope.top + layout.scope.bottom) / 2,
              tolerance)
      << "a sine sits on the centre";
  for (bool garbage : {false, true}) {
    const char* what = garbage ? "row 1 garbage" : "row 1 zeros";
    const Scope seen = scope(mono, garbage);
    ASSERT_TRUE(seen.span.has_value()) << what;
    EXPECT_NEAR(seen.span->top, twin.span->top, tolerance) << what;
    EXPECT_NEAR(seen.span->bottom, twin.span->bottom, tolerance) << what;
    std::printf("%s: %d scope pixels drawn, stereo twin %d\n", what, seen.ink, twin.ink);
    // A mono trace may mark up to half as many pixels again as its stereo twin; noise in row 1
    // would spread ink well past that.
    EXPECT_LT(seen.ink, twin.ink * 3 / 2) << what << ": a clean trace, not noise";
  }
}

TEST(PlayerEndToEnd, AnEngineThatRefusesItsFirstAttachDrawsAfterTheRetry) {
  // The variable is cleared straight after Play and before any assertion, so a failed assertion
  // cannot leave it set for later tests.
  SetEnvironmentVariableW(L"LUMATIDE_SAMPLE_ENGINE_REFUSED_ATTACHES", L"1");
  const SessionReport report = Play(OptionsFor(4.0, L"3.5:capture"));
  SetEnvironmentVariableW(L"LUMATIDE_SAMPLE_ENGINE_REFUSED_ATTACHES", nullptr);
  ASSERT_TRUE(report.effectCreated) << report.problem;
  ASSERT_GT(report.pacingMessages, 0u) << "pacing started once an attach succeeded";
  ASSERT_TRUE(report.probeSeen);
  EXPECT_GT(report.engineFramesDrawn, 0u);
  ASSERT_EQ(report.captures.size(), 1u);
  const sample_engine::SceneLayout layout =
      sample_engine::ComputeSceneLayout(kPaneWidth, kPaneHeight, 0, 0, 0, 0);
  EXPECT_GT(CountNonUniformRows(report.captures[0].pane, ScopeRows(layout)), 20);
  ExpectCleanShutdown(report);
}

// Measured and reported; timing under Wine on a shared machine is not
// something a test can promise.
TEST(PlayerEndToEnd, PacingFigureWithTheEngineAskingForSixteenMilliseconds) {
  const SessionReport report = Play(OptionsFor(8.0, L""));
  // More than one pacing message is needed for an achieved rate to be measured.
  ASSERT_GT(report.pacingMessages, 1u);
  EXPECT_EQ(report.requestedPeriodMs, 16) << "the sample engine's Step answer";
  // The share is the achieved rate as a percentage of the requested one; it is only printed and
  // recorded as test properties, never asserted.
  const double share = 100.0 * report.AchievedFps() / report.RequestedFps();
  std::printf("pacing: %.1f engine frames per second against %.1f asked (%.1f %%), %llu render calls\n",
              report.AchievedFps(), report.RequestedFps(), share,
              static_cast<unsigned long long>(report.renderCalls));
  ::testing::Test::RecordProperty("achieved_fps", std::to_string(report.AchievedFps()));
  ::testing::Test::RecordProperty("achieved_share_percent", std::to_string(share));
  ExpectCleanShutdown(report);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // OleInitialize runs once on the thread that runs every test; 2 is a code RUN_ALL_TESTS never
  // returns, since it returns only 0 or 1.
  if (FAILED(OleInitialize(nullptr))) return 2;
  const int result = RUN_ALL_TESTS();
  OleUninitialize();
  return result;
}
