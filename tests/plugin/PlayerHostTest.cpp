/*
 * Drives a PluginObject against the FakeEngine singleton and checks what the shared PlayerHost
 * does for the engine. It covers the insets it derives from layered player windows lying over the
 * engine's pane, the Alt+Enter it posts to the player's main window on a full-screen request, and
 * the allocations made on the per-frame paths. Each test creates the plugin, renders until the
 * engine attaches, and destroys it so the fixture finds no shared host left.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "FakeEngine.h"
#include "FakePlayerCore.h"
#include "PluginTestSupport.h"
#include "plugin/PlayerHost.h"
#include "plugin/SampleRequest.h"

namespace {

// Every test starts from a freshly reset fake engine, because the engine is a process-wide
// instance.
class PlayerHostTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeEngine::Instance().Reset(); }
  // A test that ends without Destroy on each plugin leaves the shared host alive, and this check
  // fails it.
  void TearDown() override { EXPECT_EQ(PlayerHost::Shared(), nullptr); }

  FakeEngine& engine = FakeEngine::Instance();
  TimedLevel levels = UniformLevels(128, 0);
};

// A window standing in for one of the player's overlays: its screen rectangle, its class name, and
// whether it gets WS_EX_LAYERED.
struct Overlay {
  RECT rect;
  const wchar_t* className;
  bool layered;
};

TEST_F(PlayerHostTest, InsetsFromThePlayersOverlayWindows) {
  // The engine's window: 1000 x 600 at (100, 100).
  struct Case {
    const char* what;
    bool mediaCenter;
    std::vector<Overlay> overlays;
    int32_t expected[4];
  };
  // Entry 1 takes a band along the top edge and entry 3 a band along the bottom; the other two
  // stay zero in each case. The bottom bar gives 700 - 640 = 60 and the top bar 140 - 100 = 40. A
  // window counts only if it is layered, has the exact class name and is thin enough: 700 - 450 =
  // 250 is too thick. In Media Center an empty pane gets 75 at top and bottom, but a matching
  // overlay replaces those bands.
  const Case cases[] = {
      {"no overlays", false, {}, {0, 0, 0, 0}},
      {"no overlays in Media Center", true, {}, {0, 75, 0, 75}},
      {"skin bar along the bottom", false, {{{100, 640, 1100, 700}, L"WMP Skin Host", true}}, {0, 0, 0, 60}},
      {"control bar along the top",
       false,
       {{{100, 100, 1100, 140}, L"CWmpControlCntr", true}},
       {0, 40, 0, 0}},
      {"skin bar in Media Center: no bands",
       true,
       {{{100, 640, 1100, 700}, L"WMP Skin Host", true}},
       {0, 0, 0, 60}},
      {"not layered", false, {{{100, 640, 1100, 700}, L"WMP Skin Host", false}}, {0, 0, 0, 0}},
      {"another class", false, {{{100, 640, 1100, 700}, L"WMP Skin Hos", true}}, {0, 0, 0, 0}},
      {"too thick", false, {{{100, 450, 1100, 700}, L"WMP Skin Host", true}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    engine.Reset();
    TestWindow pane{100, 100, 1000, 600};
    std::vector<std::unique_ptr<TestWindow>> overlays;
    for (const Overlay& overlay : c.overlays) {
      overlays.push_back(std::make_unique<TestWindow>(
          overlay.rect.left, overlay.rect.top, overlay.rect.right - overlay.rect.left,
          overlay.rect.bottom - overlay.rect.top, overlay.className, overlay.layered ? WS_EX_LAYERED : 0));
    }
    auto plugin = MakePluginWithFakeEngine(c.mediaCenter);
    plugin->Create(pane.Get());
    // Media Center attaches on render call 20, so 25 calls reach the attach in both kinds of case.
    ASSERT_NE(RenderUntilAttached(*plugin, levels, 25), 0) << c.what;
    const auto sent = engine.Calls(FakeEngineCall::kSend, kCodeInsets);
    // The insets go out once at the attach as four int32 values, which is 16 bytes.
    ASSERT_EQ(sent.size(), 1u) << c.what;
    ASSERT_EQ(sent[0].payload.size(), 16u) << c.what;
    int32_t insets[4];
    std::memcpy(insets, sent[0].payload.data(), 16);
    EXPECT_EQ(std::vector<int32_t>(insets, insets + 4), std::vector<int32_t>(c.expected, c.expected + 4))
        << c.what;
    plugin->Destroy();
  }
}

TEST_F(PlayerHostTest, FullScreenRequestSendsThePlayerAltEnter) {
  TestWindow pane{100, 100, 640, 480};
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  const char wanted = 1;

  // No player main window: the request fails.
  EXPECT_EQ(engine.CallHost(kCodeFullScreenWanted, const_cast<char*>(&wanted), 1), 55013);

  // With a main window of this class present, the request has somewhere to post to.
  TestWindow player{0, 0, 800, 600, L"WMPlayerApp"};
  struct Case {
    const char* what;
    bool wanted;
    int64_t engineFullScreen;
    bool posted;
  };
  // The keystroke is posted only when the wanted state differs from the engine's full-screen
  // answer, because Alt+Enter toggles.
  const Case cases[] = {
      {"enter full screen", true, 0, true},
      {"already full screen", true, 1, false},
      {"leave full screen", false, 1, true},
      {"already windowed", false, 0, false},
  };
  for (const Case& c : cases) {
    engine.mFullScreenAnswer = c.engineFullScreen;
    // Each call passes size 0, so only the pointer decides: non-null pointing at 1 means wanted,
    // and null means windowed.
    EXPECT_EQ(engine.CallHost(kCodeFullScreenWanted, c.wanted ? const_cast<char*>(&wanted) : nullptr, 0), 0)
        << c.what;
    MSG message;
    // Removing the message leaves the queue empty for the next case.
    const bool posted = PeekMessageW(&message, player.Get(), WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_REMOVE);
    EXPECT_EQ(posted, c.posted) << c.what;
    if (posted) {
      EXPECT_EQ(message.wParam, WPARAM(VK_RETURN)) << c.what;
      // Repeat count 1, Enter's scan code, the Alt context bit.
      EXPECT_EQ(message.lParam, 0x201C0001) << c.what;
    }
  }
  plugin->Destroy();
}

TEST_F(PlayerHostTest, RenderSamplesInputAndPacingAllocateNothing) {
  TestWindow pane{100, 100, 640, 480};
  auto plugin = MakePluginWithFakeEngine(false);
  PlayerCoreLog log;
  plugin->SetCore(std::make_unique<FakePlayerCore>(log));
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  for (int i = 0; i < 12; ++i) plugin->RenderWindowed(&levels);  // past the second insets
  float waveform[512];
  float spectrum[256];
  SampleRequest request{};
  request.mWaveform.Set(waveform);
  request.mSpectrum.Set(spectrum);
  // With recording off the fake engine stores no calls, which would allocate, and only counts
  // them.
  engine.mRecord = false;

  // The scope counts the allocations made while it lives. The steady state of rendering, serving
  // four sample requests and handling messages must make none.
  allocation_counter::Scope scope;
  for (int frame = 0; frame < 200; ++frame) {
    plugin->RenderWindowed(&levels);
    for (int i = 0; i < 4; ++i) {
      request.mWaveformCapacity = 512;
      request.mSpectrumCapacity = 256;
      engine.CallHost(kCodeGetSamples, &request, sizeof(request));
    }
    LRESULT result;
    plugin->OnWindowMessage(WM_CHAR, 'a', 0x001E0001, &result);
    plugin->OnWindowMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0x00200020, &result);
    // The pacing marker in lParam makes this the pacing message and not a plain middle double
    // click.
    plugin->OnWindowMessage(WM_MBUTTONDBLCLK, 0, 0xDEADBEEF, &result);
  }
  EXPECT_EQ(scope.Made(), 0);
  // 600 over 200 frames needs an average of at least three engine calls a frame.
  EXPECT_GE(engine.mUnrecordedCalls, 600) << "the engine was not reached";
  engine.mRecord = true;
  plugin->SetCore(nullptr);
  plugin->Destroy();
}

TEST_F(PlayerHostTest, AnEngineRefusingEveryAttachCostsNoMemory) {
  TestWindow pane{100, 100, 640, 480};
  auto plugin = MakePluginWithFakeEngine(false);
  PlayerCoreLog log;
  plugin->SetCore(std::make_unique<FakePlayerCore>(log));
  // The engine refuses every attach, so the plugin retries forever without ever being attached.
  engine.mAttachesToRefuse = INT32_MAX;
  plugin->Create(pane.Get());
  for (int i = 0; i < 6; ++i) plugin->RenderWindowed(&levels);  // the engine starts at the first attempt
  engine.mRecord = false;

  allocation_counter::Scope scope;
  for (int frame = 0; frame < 300; ++frame) {
    plugin->RenderWindowed(&levels);
    LRESULT result;
    plugin->OnWindowMessage(WM_PAINT, 0, 0, &result);
  }
  EXPECT_EQ(scope.Made(), 0);
  // The pacing thread starts only once an attach is taken, so it never ran here.
  EXPECT_EQ(plugin->Host()->GetPacingThreadId(), 0u);
  engine.mRecord = true;
  plugin->SetCore(nullptr);
  plugin->Destroy();
}

}  // namespace
