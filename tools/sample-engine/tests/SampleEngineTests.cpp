// The sample engine through its exports, driven by a fake host: what it
// draws, how it answers the host's messages and how it goes full screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineRecords.h"
#include "HostParameters.h"
#include "PictureChecks.h"
#include "PngFile.h"
#include "SceneLayout.h"
#include "WindowCapture.h"
#include "host/VisualAPI.h"
#include "platform/Win32Resources.h"
#include "runtime/ResultCodes.h"

namespace {

using player_sim::Picture;
using player_sim::Region;

// The contract's values, not the host's constants: the engine is the peer.
constexpr uint32_t kWindowTarget = 0x4;
// The window kind with the 0x400 bit added; the case table below shows 0x400 is refused on its own
// and with any other kind.
constexpr uint32_t kFullScreenWindowTarget = 0x404;
// AdjustWindowRect below makes the client area exactly this size, so the layout the tests compute
// matches the one the engine draws.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

Region ToRegion(const sample_engine::Box& box) {
  return {box.left, box.top, box.right, box.bottom};
}

// The scope's rows across the whole visible width: a line that ends at the
// band's margins makes its rows non-uniform even when it is flat.
Region ScopeRows(const sample_engine::SceneLayout& layout) {
  return {layout.visible.left, layout.scope.top, layout.visible.right, layout.scope.bottom};
}

// The host side of the contract: answers 'GetS' with a chosen signal and
// counts the full-screen requests and reports.
struct FakeHost {
  bool silent = false;
  int sampleRequests = 0;
  int fullScreenWanted = 0;
  int fullScreenUnwanted = 0;
  int fullScreenStarted = 0;
  int fullScreenEnded = 0;

  // The size argument is not read. Engine calls are answered on the caller's thread from the
  // fixture's FakeHost.
  static int32_t Callback(void* context, int64_t code, void* data, int64_t) {
    auto* host = static_cast<FakeHost*>(context);
    switch (static_cast<uint32_t>(code)) {
      case kCodeGetSamples: {
        auto* request = static_cast<sample_engine::SampleRequest*>(data);
        ++host->sampleRequests;
        // At most 512 samples, bounded by the capacity the engine announces. The waveform's
        // amplitude stays within 0.6, inside the ±0.7 range the renderer scales for. The spectrum
        // falls from 90 at bin 0 to 13.5 at bin 255. Silence fills both with zeros.
        request->waveformCount = std::min(request->waveformCapacity, 512);
        for (int i = 0; i < request->waveformCount; ++i) {
          request->waveform.Get()[i] =
              host->silent ? 0.0f : 0.6f * std::sin(i * 0.09f) * std::sin(i * 0.013f);
        }
        request->spectrumCount = std::min(request->spectrumCapacity, 256);
        for (int i = 0; i < request->spectrumCount; ++i)
          request->spectrum.Get()[i] = host->silent ? 0.0f : 90.0f - i * 0.3f;
        return kOk;
      }
      case kCodeFullScreenWanted:
        // A non-null data pointer asks for full screen and a null one asks to leave it.
        ++(data != nullptr ? host->fullScreenWanted : host->fullScreenUnwanted);
        return kOk;
      case kCodeFullScreenStarted:
        ++host->fullScreenStarted;
        // Both reports are answered as not handled, so the full-screen test also shows that the
        // engine proceeds without the host accepting them.
        return kErrNotHandled;
      case kCodeFullScreenEnded:
        ++host->fullScreenEnded;
        return kErrNotHandled;
      default:
        return kErrNotHandled;
    }
  }
};

// Size at offset 0, the value 224 at 4, year at 12, title at 28 and artists at 540. 28 + 256×2 =
// 540, so the title field is 256 units wide. A 300-unit title fills it with no terminator, and the
// decoder still stops at 255. The rest of the record stays zero, ending shorter text.
std::vector<uint8_t> TrackRecord(const std::u16string& title, const std::u16string& artists, int32_t year) {
  std::vector<uint8_t> record(sample_engine::kTrackRecordSize, 0);
  const uint32_t size = 3100;
  const uint32_t header = 224;
  std::memcpy(&record[0], &size, 4);
  std::memcpy(&record[4], &header, 4);
  std::memcpy(&record[12], &year, 4);
  std::memcpy(&record[28], title.data(), std::min<size_t>(title.size(), 256) * 2);
  std::memcpy(&record[540], artists.data(), std::min<size_t>(artists.size(), 255) * 2);
  return record;
}

// Character at offset 16 and flags at 20. Position and wheel fields stay zero.
std::vector<uint8_t> EventRecord(char16_t character, uint32_t flags) {
  std::vector<uint8_t> record(32, 0);
  std::memcpy(&record[16], &character, 2);
  std::memcpy(&record[20], &flags, 4);
  return record;
}

// The engine of this build's processor, as the plug-in's retry finds it.
#if defined(_WIN64)
constexpr wchar_t kEngineFile[] = L"LumatideEngine.x64.dll";
#else
constexpr wchar_t kEngineFile[] = L"LumatideEngine.x86.dll";
#endif

class SampleEngineTest : public ::testing::Test {
 protected:
  // A class left registered by an earlier test in the process makes RegisterClassW fail, and
  // CreateWindowW then uses the existing class, so the result is not checked.
  void SetUp() override {
    mLibrary.Reset(LoadLibraryW(kEngineFile));
    ASSERT_TRUE(mLibrary) << "LoadLibrary failed with " << GetLastError();
    auto get = reinterpret_cast<GetVisualAPIFn>(
        reinterpret_cast<void*>(GetProcAddress(mLibrary.Get(), kGetVisualAPIExport)));
    mRelease = reinterpret_cast<ReleaseVisualAPIFn>(
        reinterpret_cast<void*>(GetProcAddress(mLibrary.Get(), kReleaseVisualAPIExport)));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(mRelease, nullptr);
    ASSERT_EQ(get(kVisualAPIVersion, &mTable, 0), kOk);
    ASSERT_NE(mTable, nullptr);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"SampleEngineTestPane";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    mWindow.Reset(CreateWindowW(L"SampleEngineTestPane", L"pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(mWindow);
    // The trailing spaces in the parameter string check that the parser ignores them.
    ASSERT_EQ(
        mTable->Create()(&mInstance, 0, &FakeHost::Callback, &mHost,
                         "Host=\"Windows Media Player\" Realtime=1 FSFlags=2 Kybd=0 Mouse=1 HostAudio=1   "),
        kOk);
    ASSERT_NE(mInstance, 0);
  }

  // The instance is destroyed and the table released before the library unloads, since both run
  // code inside it.
  void TearDown() override {
    if (mTable != nullptr && mInstance != 0) mTable->Destroy()(mInstance);
    if (mRelease != nullptr) mRelease(mTable);
    mWindow.Reset();
    mLibrary.Reset();
  }

  // Sends with a size of 0, as the host does.
  int64_t Send(uint32_t code, void* data) { return mTable->Send()(mInstance, code, data, 0); }

  // Every Step must ask for the next one after 16 ms. A failed capture returns an empty picture,
  // so the test records the failure and goes on.
  Picture StepAndCapture() {
    EXPECT_EQ(mTable->Step()(mInstance, 0, 0), 16);
    std::optional<Picture> picture = player_sim::CaptureClientArea(mWindow.Get());
    EXPECT_TRUE(picture.has_value());
    return picture ? *picture : Picture{};
  }

  // Set BC_SNAPSHOT_DIR to look at the pictures the tests judge.
  static void Keep(const Picture& picture, const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    if (GetEnvironmentVariableW(L"BC_SNAPSHOT_DIR", folder, MAX_PATH) == 0) return;
    player_sim::WriteFileAtomically(std::wstring(folder) + L"\\" + name,
                                    player_sim::EncodePng(picture.rgb, picture.width, picture.height));
  }

  UniqueModule mLibrary;
  VisualAPI* mTable = nullptr;
  ReleaseVisualAPIFn mRelease = nullptr;
  UniqueWindow mWindow;
  FakeHost mHost;
  int32_t mInstance = 0;
};

TEST_F(SampleEngineTest, DrawsScopeAndTextWithMusicAndAFlatLineInSilence) {
  ASSERT_EQ(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
  std::vector<uint8_t> track = TrackRecord(u"Tidal Lights", u"The Simulated Players", 2024);
  ASSERT_EQ(Send(kCodeTrack, track.data()), kOk);
  const int32_t insets[4] = {0, 0, 0, 60};
  ASSERT_EQ(Send(kCodeInsets, const_cast<int32_t*>(insets)), kOk);

  const sample_engine::SceneLayout layout = sample_engine::ComputeSceneLayout(kWidth, kHeight, 0, 0, 0, 60);
  const Picture music = StepAndCapture();
  Keep(music, L"engine-music.png");
  EXPECT_GT(mHost.sampleRequests, 0);
  // With music the trace crosses more than half of the scope's rows.
  EXPECT_GT(player_sim::CountNonUniformRows(music, ScopeRows(layout)), layout.scope.Height() / 2);
  EXPECT_GT(player_sim::LuminanceVariance(music, ToRegion(layout.text)), 50.0);
  // The covered bottom band gets only the dimmed background.
  EXPECT_EQ(player_sim::CountNonUniformRows(music, {0, kHeight - 60, kWidth, kHeight}), 0);

  mHost.silent = true;
  for (int i = 0; i < 60; ++i) mTable->Step()(mInstance, 0, 0);  // the bars fall back to nothing
  const Picture silence = StepAndCapture();
  Keep(silence, L"engine-silence.png");
  const int lineRows = player_sim::CountNonUniformRows(silence, ScopeRows(layout));
  // A flat trace covers 7 rows of glow, so up to 8 rows allows for one row of rounding.
  EXPECT_GT(lineRows, 0);
  EXPECT_LE(lineRows, 8) << "a silent scope is one flat line";
}

// Before any attach the engine reports no full screen. Attaching with the full-screen kind creates
// its own window and reports the start once. Escape there asks the host to leave, and a plain
// attach destroys that window and reports the end once.
TEST_F(SampleEngineTest, GoesFullScreenOnItsOwnWindowAndBack) {
  EXPECT_EQ(Send(kCodeGetFullScreen, nullptr), 0);
  ASSERT_EQ(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kFullScreenWindowTarget), kOk);
  HWND fullScreen = FindWindowW(L"BCFullscreenWindowClass", nullptr);
  ASSERT_NE(fullScreen, nullptr);
  EXPECT_EQ(Send(kCodeGetFullScreen, nullptr), 1);
  EXPECT_EQ(mHost.fullScreenStarted, 1);
  mTable->Step()(mInstance, 0, 0);

  // Escape in its own window asks the host to leave full screen.
  SendMessageW(fullScreen, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(mHost.fullScreenUnwanted, 1);

  ASSERT_EQ(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
  EXPECT_EQ(FindWindowW(L"BCFullscreenWindowClass", nullptr), nullptr);
  EXPECT_EQ(Send(kCodeGetFullScreen, nullptr), 0);
  EXPECT_EQ(mHost.fullScreenEnded, 1);
}

TEST_F(SampleEngineTest, TakesOnlyTheContractsWindowKind) {
  const struct {
    uint32_t flags;
    bool taken;
  } cases[] = {
      {kWindowTarget, true}, {kFullScreenWindowTarget, true},
      {0x10, false},         {0x410, false},
      {0x14, false},         {0x0, false},
      {0x400, false},        {0x1, false},
      {0x8, false},          {0x8004, false},
  };
  // Each case is followed by a detach, so the next one starts unattached. Afterwards no
  // full-screen window is left, so the detach also removes the one the 0x404 case opened.
  for (const auto& c : cases) {
    const int32_t result = mTable->SetTarget()(mInstance, mWindow.Get(), 0, c.flags);
    EXPECT_EQ(result == kOk, c.taken) << "flags 0x" << std::hex << c.flags << " gave " << std::dec << result;
    mTable->SetTarget()(mInstance, nullptr, 0, kWindowTarget);
  }
  EXPECT_EQ(FindWindowW(L"BCFullscreenWindowClass", nullptr), nullptr);
}

// The count is read when a host takes the table, so it is set before a second get and cleared
// right after. It holds for the instance created earlier in SetUp. Two attaches are refused, the
// third succeeds, and the fourth shows that only the first attaches are refused.
TEST_F(SampleEngineTest, RefusesAsManyFirstAttachesAsItIsTold) {
  SetEnvironmentVariableW(L"LUMATIDE_SAMPLE_ENGINE_REFUSED_ATTACHES", L"2");
  auto get = reinterpret_cast<GetVisualAPIFn>(
      reinterpret_cast<void*>(GetProcAddress(mLibrary.Get(), kGetVisualAPIExport)));
  VisualAPI* table = nullptr;
  ASSERT_EQ(get(kVisualAPIVersion, &table, 0), kOk);
  SetEnvironmentVariableW(L"LUMATIDE_SAMPLE_ENGINE_REFUSED_ATTACHES", nullptr);
  EXPECT_NE(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
  EXPECT_NE(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
  EXPECT_EQ(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
  EXPECT_GT(StepAndCapture().width, 0);
  EXPECT_EQ(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
}

TEST_F(SampleEngineTest, UsesSomeKeysAndReportsTheRestUnused) {
  ASSERT_EQ(mTable->SetTarget()(mInstance, mWindow.Get(), 0, kWindowTarget), kOk);
  const struct {
    char16_t character;
    uint32_t flags;
    int64_t expected;
  } cases[] = {
      {u'c', 0, kOk},                                      // next colour scheme
      {u'f', 0, kOk},                                      // full screen wanted
      {sample_engine::kKeyUp, 0, kOk},                     // scope gain
      {sample_engine::kKeyLeft, 0, kErrEventUnused},       // the player seeks with it
      {u'x', 0, kErrEventUnused},                          //
      {0x1B, 0, kErrEventUnused},                          // Escape while windowed
      {u'c', sample_engine::kEventCtrl, kErrEventUnused},  // Ctrl+C is not ours
      {sample_engine::kKeyUp, sample_engine::kEventRelease, kErrEventUnused},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> event = EventRecord(c.character, c.flags);
    EXPECT_EQ(Send(kCodeEvent, event.data()), c.expected)
        << "character 0x" << std::hex << static_cast<int>(c.character) << " flags 0x" << c.flags;
  }
  // Only the 'f' key asks for full screen. Escape while windowed asks nothing.
  EXPECT_EQ(mHost.fullScreenWanted, 1);
  // A null event record is a bad argument, and an unknown code is not handled.
  EXPECT_EQ(Send(kCodeEvent, nullptr), kErrBadArgument);
  EXPECT_EQ(Send(FourCC("Zzzz"), nullptr), kErrNotHandled);
}

TEST(SampleEngineRecords, TrackTextIsBoundedAndABadHeaderGivesNoTrack) {
  const std::u16string longTitle(300, u'T');
  std::vector<uint8_t> record = TrackRecord(longTitle, u"A / B", 1987);
  sample_engine::TrackInfo track;
  ASSERT_TRUE(sample_engine::DecodeTrackRecord(record.data(), track));
  EXPECT_EQ(track.title.size(), 255u);
  EXPECT_EQ(track.artists, u"A / B");
  EXPECT_EQ(track.year, 1987);

  // Changing the header value makes decoding fail and leaves the track empty, clearing the values
  // the first decode set.
  record[4] = 0;  // second header value no longer 224
  EXPECT_FALSE(sample_engine::DecodeTrackRecord(record.data(), track));
  EXPECT_TRUE(track.IsEmpty());
  EXPECT_FALSE(sample_engine::DecodeTrackRecord(nullptr, track));
}

TEST(SampleEngineRecords, ArtPathOnlyFromAFil8RecordAndInsetsNeverNegative) {
  const char path[] = "C:\\Music\\Folder.jpg";
  uint8_t art[32] = {};
  // Kind at offset 0 and the picture-path pointer at 16. Clearing the kind gives an empty path.
  const uint32_t kind = kCodeArtFile;
  PointerSlot<const char> pointer{};
  pointer.Set(path);
  std::memcpy(art, &kind, 4);
  std::memcpy(art + 16, &pointer, 8);
  EXPECT_EQ(sample_engine::DecodeCoverArtRecord(art), path);
  std::memset(art, 0, 4);
  EXPECT_EQ(sample_engine::DecodeCoverArtRecord(art), "");

  // A negative edge becomes 0 and the other edges are kept.
  const int32_t insets[4] = {-5, 75, 0, 75};
  const sample_engine::Insets decoded = sample_engine::DecodeInsetsRecord(insets);
  EXPECT_EQ(decoded.left, 0);
  EXPECT_EQ(decoded.top, 75);
  EXPECT_EQ(decoded.bottom, 75);
}

// A quoted value keeps its spaces, a non-numeric value or a missing key gives the default, a null
// string gives an empty set, and an unterminated quote takes the rest of the string.
TEST(SampleEngineHostParameters, ReadsQuotedAndBareValues) {
  const auto parameters = sample_engine::HostParameters::Parse(
      "Host=\"Windows Media Center\" Realtime=1 FSFlags=0 Kybd=1 Mouse=x HostAudio=1 stray   ");
  EXPECT_EQ(parameters.Text("Host"), "Windows Media Center");
  EXPECT_EQ(parameters.Integer("Kybd", -1), 1);
  EXPECT_EQ(parameters.Integer("Mouse", -1), -1) << "not a number";
  EXPECT_EQ(parameters.Integer("Missing", 7), 7);
  EXPECT_EQ(sample_engine::HostParameters::Parse(nullptr).Text("Host", "none"), "none");
  EXPECT_EQ(sample_engine::HostParameters::Parse("Host=\"unterminated").Text("Host"), "unterminated");
}

}  // namespace
