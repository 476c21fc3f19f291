/*
 * Runs a visualization plug-in through its whole life again and again, against the simulated
 * player core and a pinned test engine, to find leaks and broken rules that show only with
 * repetition. Each cycle creates an instance, gives it the core and a pane, renders, sends a
 * pacing message and hands it new media. It then tears the instance down and expects the plug-in
 * to be unloadable, with no engine instance or table left, while the InvariantChecker watches
 * every engine call. After a warm-up the process counters are recorded, and after the last cycle
 * their growth is reported together with the checker's faults and a check that the engine library
 * is gone.
 */
#include "LifecycleSoak.h"

#include <algorithm>
#include <utility>

#include "InvariantChecker.h"
#include "PinnedTestEngine.h"
#include "PlayerPanes.h"
#include "PluginLibrary.h"
#include "ProcessCounters.h"
#include "SimCore.h"
#include "SimMedia.h"
#include "TestEngineControl.h"
#include "Watchdog.h"
#include "platform/ComPtr.h"
#include "plugin/WmpEffects.h"

namespace {

// Sent as the lParam of the WM_MBUTTONDBLCLK pacing message below; period receives the plug-in's
// answer.
constexpr LPARAM kPacingParam = 0xDEADBEEF;
// The player attaches the engine on the third render call.
constexpr int kRenderCalls = 3;
// First-use costs (COM, the type library, heap growth) settle within these.
constexpr int kWarmUpCycles = 100;
// The upper bound passed to WaitForThreadsToSettle before each counter snapshot.
constexpr DWORD kSettleMs = 3000;

// Forwards pane messages to the current instance through the variable that context points at. With
// no instance or no pane it returns false so the pane handles the message itself, and it claims a
// message only when OnWindowMessage answers S_OK.
bool RouteToPane(void* context, HWND pane, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* effects = *static_cast<IWMPEffects2**>(context);
  if (!effects || pane == nullptr) return false;
  return effects->OnWindowMessage(message, wParam, lParam, result) == S_OK;
}

}  // namespace

LifecycleSoak::LifecycleSoak(std::wstring pluginPath, std::wstring enginePath)
    : mPluginPath(std::move(pluginPath)), mEnginePath(std::move(enginePath)) {}

LifecycleResult LifecycleSoak::Run(int cycles, int seconds) {
  LifecycleResult result;
  InvariantChecker checker(GetCurrentThreadId());
  PluginLibrary plugin;
  if (!plugin.Load(mPluginPath)) {
    result.failures.push_back("the plug-in does not load");
    return result;
  }
  // The file name after the last slash or backslash, used at the end to ask whether the module is
  // still loaded; with no separator, npos + 1 wraps to 0 and the whole path is kept.
  const std::wstring engineName = mEnginePath.substr(mEnginePath.find_last_of(L"\\/") + 1);
  PinnedTestEngine pinned(mEnginePath);
  if (!pinned.Loaded()) {
    result.failures.push_back("the test engine does not load");
    return result;
  }
  TestEngineControl& engine = pinned.Control();
  checker.Observe(engine);
  // Set only while an instance is alive, so messages pumped at other times are never routed to a
  // released object.
  IWMPEffects2* routed = nullptr;
  PlayerPanes panes(&RouteToPane, &routed);
  const HWND pane = panes.Get(0);
  ComPtr<player_sim::SimCore> core = player_sim::SimCore::Create();
  core->SetPlayState(wmppsPlaying);
  TimedLevel frame{};
  // Fixed waveform and spectrum data; uint8_t wraps the values, so at i = 40 the channel 0
  // waveform value is 280 mod 256 = 24.
  for (int i = 0; i < SA_BUFFER_SIZE; ++i) {
    frame.waveform[0][i] = uint8_t(i * 7);
    frame.waveform[1][i] = uint8_t(i * 3);
    frame.frequency[0][i] = uint8_t(i);
    frame.frequency[1][i] = uint8_t(255 - i);
  }
  frame.state = play_state;

  DWORD baseHandles = 0;
  uint64_t basePrivate = 0;
  uint64_t baseHeap = 0;
  // The snapshot point is a tenth of the cycles, at least 1 and at most kWarmUpCycles; for example
  // 50 cycles give 5 and 5000 give 100.
  const int warmUp = std::min(kWarmUpCycles, std::max(cycles / 10, 1));
  const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds) * 1000;
  int cycle = 0;
  // Runs until both the cycle count and the time are used up; if it stops before warmUp, the bases
  // stay 0 and the growth figures are the absolute counts.
  for (; cycle < cycles || GetTickCount64() < end; ++cycle) {
    if (cycle == warmUp) {
      ProcessCounters::WaitForThreadsToSettle(kSettleMs);
      baseHandles = ProcessCounters::HandleCount();
      basePrivate = ProcessCounters::PrivateBytes();
      baseHeap = ProcessCounters::HeapBytesInUse();
    }
    checker.SetContext("cycle " + std::to_string(cycle));
    Watchdog::Note("cycle %d: create", cycle);
    ComPtr<IWMPEffects2> effects;
    checker.ExpectResult("CreateInstance", plugin.CreateObject(effects.Put()), {S_OK});
    // Without an instance no later step can run, so the run ends here and result.cycles counts
    // only the cycles before this one.
    if (!effects) break;
    routed = effects.Get();
    Watchdog::Note("cycle %d: SetCore, Create, render", cycle);
    checker.ExpectResult("SetCore", effects->SetCore(core.Get()), {S_OK});
    checker.ExpectResult("Create", effects->Create(pane), {S_OK});
    for (int call = 0; call < kRenderCalls; ++call) {
      checker.ExpectResult("RenderWindowed", effects->RenderWindowed(&frame, TRUE), {S_OK});
    }
    Watchdog::Note("cycle %d: pacing message", cycle);
    LRESULT period = 0;
    checker.ExpectResult("OnWindowMessage(pacing)",
                         effects->OnWindowMessage(WM_MBUTTONDBLCLK, 0, kPacingParam, &period), {S_OK});
    // The calls were cleared at the end of the previous cycle, so this sees only this cycle's
    // steps.
    checker.Expect(!engine.CallsOf(kTestEngineStep).empty(), "the engine ran a step");
    PlayerPanes::Pump();

    Watchdog::Note("cycle %d: new media", cycle);
    player_sim::MediaDescription description;
    // 97 distinct URLs repeat across cycles, while each title is unique to its cycle.
    description.sourceUrl = L"C:\\Music\\Soak\\" + std::to_wstring(cycle % 97) + L".wma";
    description.attributes = {{L"Title", L"Cycle " + std::to_wstring(cycle)}, {L"Author", L"Soak"}};
    ComPtr<player_sim::SimMedia> media = player_sim::SimMedia::Create(description);
    core->SetCurrentMedia(media.Get());
    checker.ExpectResult("NotifyNewMedia", effects->NotifyNewMedia(media.Get()), {S_OK});

    Watchdog::Note("cycle %d: Destroy, SetCore(NULL), release", cycle);
    checker.ExpectResult("Destroy", effects->Destroy(), {S_OK});
    checker.ExpectResult("SetCore(NULL)", effects->SetCore(nullptr), {S_OK});
    // Cleared before the release so a message pumped later cannot reach the freed instance.
    routed = nullptr;
    effects.Reset();
    // The core drops its current media before the test's own media reference goes.
    core->SetCurrentMedia(nullptr);
    media.Reset();
    // With every object released, the plug-in must agree to unload.
    checker.ExpectResult("DllCanUnloadNow", plugin.CanUnloadNow(), {S_OK});
    checker.Expect(checker.LiveInstances() == 0, "every engine instance destroyed");
    checker.Expect(checker.TablesHeld() == 0, "the engine's function table given back");
    // The checker has seen the calls; the record would only grow.
    engine.ClearCalls();
  }
  result.cycles = cycle;
  ProcessCounters::WaitForThreadsToSettle(kSettleMs);
  // Signed differences, so a counter that shrank gives a negative growth instead of wrapping.
  result.handleGrowth = static_cast<long long>(ProcessCounters::HandleCount()) - baseHandles;
  result.privateGrowth =
      static_cast<long long>(ProcessCounters::PrivateBytes()) - static_cast<long long>(basePrivate);
  result.heapGrowth =
      static_cast<long long>(ProcessCounters::HeapBytesInUse()) - static_cast<long long>(baseHeap);
  routed = nullptr;
  // Detached before Free, so nothing the engine reports while unloading reaches the checker.
  checker.StopObserving(engine);
  pinned.Free();
  checker.SetContext("after the last cycle");
  // The new context keeps this check's faults apart from the last cycle's; the base name must no
  // longer resolve to a loaded module.
  checker.Expect(GetModuleHandleW(engineName.c_str()) == nullptr, "the engine library freed");
  result.failures = checker.Failures();
  return result;
}
