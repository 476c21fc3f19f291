// A whole player session through the COM object, with the n-th allocation of
// the program failing, for every n the session makes: create, start, frames
// on the pane's own message loop, track changes with art, full screen, stop
// and release. Each call must give a documented answer (the player's process
// survives), and afterwards nothing of the session may be left: no host, no
// module lock, no pacing thread, no memory.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../files/FailingAllocator.h"
#include "HostTestSupport.h"
#include "InstalledProduct.h"
#include "PluginTestSupport.h"
#include "SimCore.h"
#include "SimMedia.h"
#include "TestEngineControl.h"
#include "host/EngineHost.h"
#include "platform/ComPtr.h"
#include "plugin/BC_WMP.h"
#include "plugin/PlayerHost.h"
#include "plugin/PluginModule.h"

namespace {

using player_sim::SimCore;
using player_sim::SimMedia;

// The answers of one session, kept without allocating.
struct SessionAnswers {
  // Keep drops answers beyond 128, so ExpectDocumented checks only the first 128 calls of a
  // session.
  static constexpr int kCapacity = 128;
  // Fixed arrays keep recording free of allocations, which would otherwise change the counts and
  // failure points the test replays.
  HRESULT answer[kCapacity];
  const char* call[kCapacity];
  bool allowsFalse[kCapacity];
  int count = 0;

  // Keep returns the result, so a caller can record an answer and test it in the same expression,
  // as the CreateInstance call does.
  HRESULT Keep(const char* name, HRESULT result, bool falseAllowed = false) {
    if (count < kCapacity) {
      call[count] = name;
      answer[count] = result;
      allowsFalse[count] = falseAllowed;
      ++count;
    }
    return result;
  }
};

// The window procedure can reach the effect object only through these globals; RunSession sets
// them after creation and clears them before Release.
IWMPEffects2* gPaneEffects = nullptr;
SessionAnswers* gPaneAnswers = nullptr;

// The player's pane: its messages go to the visualization first.
LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gPaneEffects) {
    LRESULT result = 0;
    const HRESULT handled = gPaneEffects->OnWindowMessage(message, wParam, lParam, &result);
    // Only the answer to a middle-button double-click is recorded, and S_FALSE is accepted for it;
    // answers to other messages go unchecked.
    if (gPaneAnswers && message == WM_MBUTTONDBLCLK) gPaneAnswers->Keep("OnWindowMessage", handled, true);
    if (handled == S_OK) return result;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void PumpMessages() {
  // Every message queued for this thread is dispatched without waiting, so OnWindowMessage runs on
  // the test thread between frames.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class SessionAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mProduct.IsInstalled());
    ASSERT_TRUE(mEngineModule);
    ASSERT_TRUE(mEngine.Bind(mEngineModule.Get()));
    mEngine.Reset();
    // Folder.jpg sits beside the tracks and cover.jpg is named as the embedded picture;
    // ExpectAFullSession looks for both paths among the engine's cover-art sends.
    ASSERT_TRUE(WriteSmallFile(mAlbum.File(L"Folder.jpg")));
    ASSERT_TRUE(WriteSmallFile(mAlbum.File(L"cover.jpg")));

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &PaneProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BCSessionPane";
    RegisterClassW(&windowClass);
    mPane.Reset(CreateWindowExW(0, L"BCSessionPane", L"", WS_POPUP | WS_VISIBLE, 50, 50, 320, 240, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(mPane);

    mCore = SimCore::Create();
    player_sim::MediaDescription beside;
    beside.sourceUrl = mAlbum.File(L"01 First.wma");
    beside.attributes = {{L"Title", L"First"}, {L"Author", L"Artist"}, {L"WM/AlbumTitle", L"Album"}};
    mBeside = SimMedia::Create(beside);
    player_sim::MediaDescription embedded = beside;
    embedded.sourceUrl = mAlbum.File(L"02 Second.wma");
    embedded.pictureUrl = mAlbum.File(L"cover.jpg");
    embedded.pictureMimeType = L"image/jpeg";
    mEmbedded = SimMedia::Create(embedded);
    mCore->SetCurrentMedia(mBeside.Get());
  }

  static bool WriteSmallFile(const std::wstring& path) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    // The result is true only if the file opened and all four bytes were written.
    return file && WriteFile(file.Get(), "\xFF\xD8\xFF\xD9", 4, &written, nullptr) && written == 4;
  }

  // If CreateInstance fails, the session ends with only that answer kept; otherwise the same
  // sequence of calls runs, from SetCore to Release.
  void RunSession(SessionAnswers& answers) {
    IWMPEffects2* effects = nullptr;
    if (FAILED(answers.Keep("CreateInstance", BC_WMP::CreateInstance(nullptr, __uuidof(IWMPEffects2),
                                                                     reinterpret_cast<void**>(&effects)))))
      return;
    gPaneEffects = effects;
    gPaneAnswers = &answers;
    TimedLevel levels = UniformLevels(180, 20);
    // Each frame's answer is kept, then the thread's messages are pumped and the test sleeps 2 ms
    // before the next frame.
    const auto render = [&](int calls, bool fullScreen) {
      for (int call = 0; call < calls; ++call) {
        answers.Keep(
            fullScreen ? "RenderFullScreen" : "RenderWindowed",
            fullScreen ? effects->RenderFullScreen(&levels) : effects->RenderWindowed(&levels, TRUE));
        PumpMessages();
        Sleep(2);
      }
    };
    answers.Keep("SetCore", effects->SetCore(mCore.Get()));
    answers.Keep("MediaInfo", effects->MediaInfo(2, 44100, nullptr));
    answers.Keep("NotifyNewMedia", effects->NotifyNewMedia(mBeside.Get()));
    answers.Keep("Create", effects->Create(mPane.Get()));
    // The object gets twice the player restart delay in frames, the same count RenderUntilAttached
    // allows in the other tests.
    render(2 * PluginObject::kPlayerRestartDelay, false);
    answers.Keep("NotifyNewMedia", effects->NotifyNewMedia(mEmbedded.Get()));
    IWMPEvents* events = nullptr;
    // The event calls are not recorded; if QueryInterface fails, they are skipped.
    if (SUCCEEDED(effects->QueryInterface(__uuidof(IWMPEvents), reinterpret_cast<void**>(&events)))) {
      events->MediaChange(mBeside.Get());
      events->PositionChange(1.0, 2.0);
      events->Release();
    }
    render(4, false);
    answers.Keep("GoFullscreen", effects->GoFullscreen(TRUE));
    render(2 * PluginObject::kPlayerRestartDelay, true);
    answers.Keep("GoFullscreen", effects->GoFullscreen(FALSE));
    render(2 * PluginObject::kPlayerRestartDelay, false);
    answers.Keep("Destroy", effects->Destroy());
    answers.Keep("SetCore", effects->SetCore(nullptr));
    // The globals are cleared before Release, so the pane procedure cannot call into a released
    // object while the last messages are pumped.
    gPaneEffects = nullptr;
    gPaneAnswers = nullptr;
    effects->Release();
    PumpMessages();
  }

  // A stopped pacing thread ends after the stop, and may take a moment to give
  // back its own object: counts of live memory wait for it.
  static void WaitForPacingThreadsToEnd() {
    // The wait polls up to 200 times at 10 ms, about two seconds, then gives up and leaves the
    // check that follows to report a live thread.
    for (int wait = 0; wait < 200 && EngineHost::LivePacingThreads() != 0; ++wait) Sleep(10);
  }

  // Nothing of a session outlives it.
  static void ExpectNothingLeft(int64_t failAt) {
    WaitForPacingThreadsToEnd();
    EXPECT_EQ(EngineHost::LivePacingThreads(), 0) << "failing allocation " << failAt;
    EXPECT_EQ(PlayerHost::Shared(), nullptr) << "failing allocation " << failAt;
    EXPECT_EQ(PluginModule::LockCount(), 0) << "failing allocation " << failAt;
  }

  // The session reaches every part it names: frames, both pictures, full screen.
  void ExpectAFullSession() const {
    EXPECT_FALSE(mEngine.CallsOf(kTestEngineStep).empty()) << "no frame reached the engine";
    std::vector<std::string> art;
    for (const auto& call : mEngine.CallsOf(kTestEngineSend, kCodeCoverArt)) art.push_back(call.text);
    const auto named = [&](const std::wstring& path) {
      return std::find(art.begin(), art.end(), host_test::ToUtf8(path)) != art.end();
    };
    EXPECT_TRUE(named(mAlbum.File(L"Folder.jpg"))) << "no art from beside the track";
    EXPECT_TRUE(named(mAlbum.File(L"cover.jpg"))) << "no embedded art";
    bool fullScreen = false;
    for (const auto& call : mEngine.CallsOf(kTestEngineSetTarget))
      fullScreen = fullScreen || (call.pointer && (call.flags & kTargetFullScreen) != 0);
    EXPECT_TRUE(fullScreen) << "the engine never went full screen";
  }

  static void ExpectDocumented(const SessionAnswers& answers, int64_t failAt) {
    for (int i = 0; i < answers.count; ++i) {
      const HRESULT answer = answers.answer[i];
      // An answer is accepted only if it is S_OK or E_OUTOFMEMORY, or S_FALSE where Keep was told
      // it may be; for example, S_FALSE from RenderWindowed fails.
      const bool documented =
          answer == S_OK || answer == E_OUTOFMEMORY || (answers.allowsFalse[i] && answer == S_FALSE);
      EXPECT_TRUE(documented) << answers.call[i] << " answered 0x" << std::hex << answer << std::dec
                              << " with allocation " << failAt << " failing";
    }
  }

  InstalledProduct mProduct{L"TestEngine.dll"};
  // Members are initialised in declaration order, so mProduct exists before its engine path is
  // used here.
  UniqueModule mEngineModule{LoadLibraryW(mProduct.EnginePath(L"TestEngine.dll").c_str())};
  TestEngineControl mEngine;
  host_test::ScratchFolder mAlbum;
  UniqueWindow mPane;
  ComPtr<SimCore> mCore;
  ComPtr<SimMedia> mBeside;
  ComPtr<SimMedia> mEmbedded;
};

TEST_F(SessionAllocationTest, EveryFailingAllocationOfASessionGetsADocumentedAnswer) {
  // A first session makes what is made once per process.
  {
    // This session runs with no allocation failing and must already be complete and leave nothing
    // behind.
    SessionAnswers answers;
    RunSession(answers);
    ExpectDocumented(answers, 0);
    ExpectNothingLeft(0);
    ExpectAFullSession();
  }
  int64_t allocations = 0;
  {
    WaitForPacingThreadsToEnd();
    const int64_t before = LiveAllocations();
    SessionAnswers answers;
    {
      // Only the allocation count is read from this object; that count is the scale for the replay
      // check at the end.
      const FailingAllocation counting(0);
      RunSession(answers);
      allocations = counting.Allocations();
    }
    ExpectNothingLeft(0);
    // The counting session must give back every allocation it made.
    EXPECT_EQ(LiveAllocations(), before);
  }
  ASSERT_GT(allocations, 0);

  // One allocation failing, and every one from the n-th on, as when memory runs out.
  for (const bool exhausted : {false, true}) {
    int64_t points = 0;
    // failAt goes up until a session in which no allocation failed; for example, a session that
    // makes 300 allocations is replayed 300 times and ends at 301.
    for (int64_t failAt = 1;; ++failAt) {
      mEngine.Reset();
      WaitForPacingThreadsToEnd();
      const int64_t before = LiveAllocations();
      SessionAnswers answers;
      bool failed = false;
      {
        const FailingAllocation failing(failAt, exhausted);
        RunSession(answers);
        failed = failing.Failed();
      }
      if (!failed) break;
      ++points;
      ExpectDocumented(answers, failAt);
      ExpectNothingLeft(failAt);
      EXPECT_EQ(LiveAllocations(), before) << "memory left with allocation " << failAt << " failing";
      // The replay stops at the first failure point that breaks a rule, so one fault does not
      // repeat through every later point.
      if (HasFailure()) break;
    }
    std::printf("session allocations: %lld, failure points replayed%s: %lld\n",
                static_cast<long long>(allocations), exhausted ? " with memory exhausted" : "",
                static_cast<long long>(points));
    // At least half of the counted allocations must have been replayed; for example, 400 counted
    // allocations require 200 points.
    EXPECT_GE(points, allocations / 2) << "the replay stopped early";
  }
}

}  // namespace
