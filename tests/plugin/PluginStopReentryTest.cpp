// A stop of the shared host while the engine's Destroy serves the messages
// other threads sent to the player's thread: a handler that renders or
// creates an effect object finds a host that refuses to restart until the
// stop is over, and afterwards one engine instance, one pacing thread and a
// live host.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "HostTestSupport.h"
#include "PluginTestSupport.h"
#include "TestEngineControl.h"
#include "host/EngineHost.h"
#include "platform/Win32Resources.h"
#include "plugin/PlayerHost.h"
#include "plugin/PluginObject.h"

namespace {

using host_test::LoadedTestEngine;

// A window of the player's thread that runs the test's handler for WM_APP.
class HandlerWindow {
 public:
  HandlerWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &HandlerWindow::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BCReentryHandler";
    RegisterClassW(&windowClass);
    mWindow.Reset(CreateWindowExW(0, L"BCReentryHandler", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr));
  }
  ~HandlerWindow() { sHandler = nullptr; }
  HandlerWindow(const HandlerWindow&) = delete;
  HandlerWindow& operator=(const HandlerWindow&) = delete;

  // Another thread sends WM_APP and goes on: the message waits in this
  // thread's queue until something serves sent messages.
  void QueueFromAnotherThread(std::function<void()> handler) {
    sHandler = std::move(handler);
    const UniqueKernelHandle sender(
        CreateThread(nullptr, 0, &HandlerWindow::Send, mWindow.Get(), 0, nullptr));
    ASSERT_TRUE(sender);
    WaitForSingleObject(sender.Get(), INFINITE);
  }
  bool Ran() const { return sRan; }

 private:
  static DWORD WINAPI Send(void* window) {
    SendNotifyMessageW(static_cast<HWND>(window), WM_APP, 0, 0);
    return 0;
  }
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP && sHandler) {
      sRan = true;
      sHandler();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static inline std::function<void()> sHandler;
  static inline bool sRan = false;
  UniqueWindow mWindow;
};

class PluginStopReentryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mEngine.IsReady()) << "TestEngine.dll did not load from the test's folder";
  }
  void TearDown() override {
    EXPECT_EQ(PlayerHost::Shared(), nullptr) << "a test left the shared host alive";
  }

  TestEngineControl& Engine() { return mEngine.Control(); }
  // The object's host runs the test engine.
  void UseTestEngine(PluginObject& plugin) {
    PlayerHost* host = plugin.Host();
    if (host && host->GetEngineTable() != mEngine.Table()) host->SetEngineTable(mEngine.Table());
  }
  // Render calls until the object's window is attached; false if none
  // within the restart delay and a few calls more.
  static bool RenderUntilAttached(PluginObject& plugin, const TimedLevel& levels) {
    for (int call = 0; call < 2 * PluginObject::kPlayerRestartDelay + 2; ++call) {
      plugin.RenderWindowed(&levels);
      if (plugin.Host() && plugin.Host()->IsAttachedToWindow()) return true;
    }
    return false;
  }

  LoadedTestEngine mEngine;
  TestWindow mFirstPane{100, 100, 640, 480};
  TestWindow mSecondPane{120, 120, 640, 480, L"BCPluginTestSecondPane"};
  TimedLevel mLevels = UniformLevels(200, 10);
};

TEST_F(PluginStopReentryTest, RenderOrNewObjectDuringAStopLeavesOneInstanceOnePacingThreadAndALiveHost) {
  enum class Stop { kDestroy, kLastRelease };
  enum class Arrival { kNewObject, kReturningObject };
  struct Case {
    const char* name;
    Stop stop;
    Arrival arrival;
  };
  const Case cases[] = {
      {"a new object during Destroy", Stop::kDestroy, Arrival::kNewObject},
      {"a render call during Destroy", Stop::kDestroy, Arrival::kReturningObject},
      {"a new object during the last release", Stop::kLastRelease, Arrival::kNewObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine().Reset();
    Engine().ServeSentMessagesInDestroy(1);
    auto first = std::make_unique<PluginObject>(false);
    UseTestEngine(*first);
    PlayerHost* stoppingHost = first->Host();
    std::unique_ptr<PluginObject> second;
    if (c.arrival == Arrival::kReturningObject) {
      second = std::make_unique<PluginObject>(false);
      second->Destroy();  // gives up its share: the first object's Destroy stops the host
    }
    first->Create(mFirstPane.Get());
    ASSERT_TRUE(RenderUntilAttached(*first, mLevels));
    ASSERT_EQ(EngineHost::RunningPacingThreads(), 1);

    HandlerWindow handler;
    DWORD pacingThreadDuringStop = 0;
    handler.QueueFromAnotherThread([&] {
      if (!second) second = std::make_unique<PluginObject>(false);
      second->Create(mSecondPane.Get());
      UseTestEngine(*second);
      for (int call = 0; call <= PluginObject::kPlayerRestartDelay; ++call) second->RenderWindowed(&mLevels);
      pacingThreadDuringStop = stoppingHost->GetPacingThreadId();
    });
    if (c.stop == Stop::kDestroy) {
      first->Destroy();
    } else {
      first.reset();
    }
    ASSERT_TRUE(handler.Ran()) << "the engine's Destroy served no message";
    EXPECT_EQ(pacingThreadDuringStop, 0u) << "a pacing thread started while the host stopped";
    ASSERT_NE(second->Host(), nullptr);
    if (c.stop == Stop::kLastRelease) {
      EXPECT_NE(second->Host(), stoppingHost) << "a share of a host going away";
    }

    EXPECT_TRUE(RenderUntilAttached(*second, mLevels)) << "the object refused during the stop never attached";
    EXPECT_TRUE(second->Host()->IsEngineRunning());
    EXPECT_NE(second->Host()->GetPacingThreadId(), 0u);
    EXPECT_EQ(EngineHost::RunningPacingThreads(), 1);

    // No call names an instance once its Destroy has begun.
    std::set<int32_t> destroyed;
    for (const auto& call : Engine().Calls()) {
      if (call.kind == kTestEngineDestroy) {
        destroyed.insert(call.instanceId);
      } else if (call.kind != kTestEngineCreate) {
        EXPECT_EQ(destroyed.count(call.instanceId), 0u)
            << "call kind " << call.kind << " for instance " << call.instanceId << " after its Destroy";
      }
    }
    // Every instance created is destroyed once, and one runs.
    std::map<int32_t, int> destroys;
    for (const auto& call : Engine().CallsOf(kTestEngineDestroy)) ++destroys[call.instanceId];
    std::set<int32_t> created;
    for (const auto& call : Engine().CallsOf(kTestEngineCreate)) created.insert(call.instanceId);
    for (const auto& [id, count] : destroys) EXPECT_EQ(count, 1) << "instance " << id << " destroyed again";
    EXPECT_EQ(created.size(), destroys.size() + 1) << "an instance was created and then forgotten";
    EXPECT_EQ(created.count(second->Host()->GetInstanceId()), 1u);
    EXPECT_EQ(destroys.count(second->Host()->GetInstanceId()), 0u);

    second->Destroy();
    second.reset();
    first.reset();
    EXPECT_EQ(EngineHost::RunningPacingThreads(), 0);
  }
}

}  // namespace
