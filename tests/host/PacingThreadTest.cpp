// The pacing thread against misbehaving neighbours: a library whose thread
// attach or detach needs the window's thread, an engine that serves sent
// messages inside its own calls, a message posted to the pacing thread, a
// thread that does not leave its loop; and the module lock that it and a stop
// hold.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "HostTestSupport.h"
#include "host/EngineHost.h"
#include "host/EngineModule.h"
#include "platform/Win32Resources.h"
#include "runtime/ModuleLock.h"

namespace {

using host_test::BusyWindowThread;
using host_test::HostWindow;
using host_test::InstalledProduct;
using host_test::LoadedTestEngine;
using host_test::PumpMessages;
using host_test::PumpMessagesUntil;
using host_test::RecordingHost;
using host_test::Releaser;
using host_test::UniqueProductName;
using host_test::WaitForSentMessage;
using host_test::WaitPumping;
using host_test::Wide;

using HostPtr = std::unique_ptr<RecordingHost, Releaser<RecordingHost>>;

// A host on a window of its own, paced by its thread as the player host is.
struct PacedHost {
  PacedHost(const char* className, VisualAPI* table) : window(className) {
    window.Route(host.get());
    host->SetUsePacingThread(true);
    host->SetEngineTable(table);
    host->StartEngine();
    host->AttachWindow(window.Get(), 0, 0);
    host->SetAudioFresh(true);
    host->SetPacingActive(true);
  }
  PacedHost(const PacedHost&) = delete;
  PacedHost& operator=(const PacedHost&) = delete;
  ~PacedHost() { window.Route(nullptr); }

  // As the plug-in restarts after a preset or full-screen change.
  void Restart(VisualAPI* table) {
    host->SetEngineTable(table);
    host->StartEngine();
    host->AttachWindow(window.Get(), 0, 0);
    host->SetPacingActive(true);
  }

  HostWindow window;
  HostPtr host{new RecordingHost};
};

UniqueKernelHandle OpenThreadOf(DWORD threadId) {
  return UniqueKernelHandle(
      OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION | THREAD_SUSPEND_RESUME, FALSE, threadId));
}

// The test engine's DllMain sends to the attached window from the thread that
// starts or ends.
struct ThreadEvent {
  const char* name;
  int32_t event;
};
constexpr ThreadEvent kThreadEvents[] = {
    {"thread detach", kTestEngineOnThreadDetach},
    {"thread attach", kTestEngineOnThreadAttach},
};

class PacingThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mEngine.IsReady()) << "TestEngine.dll did not load from the test's folder";
  }

  TestEngineControl& Engine() { return mEngine.Control(); }
  VisualAPI* Table() { return mEngine.Table(); }

  LoadedTestEngine mEngine;
};

TEST_F(PacingThreadTest, EveryStopReturnsAtOnceWhenAThreadEventNeedsTheWindowThread) {
  enum class Stop { kDestroy, kBesideAnotherHost, kLastRelease, kRestart };
  struct Case {
    const char* name;
    Stop stop;
  };
  const Case stops[] = {
      {"Destroy with one object", Stop::kDestroy},
      {"Destroy while another host of the same engine paces", Stop::kBesideAnotherHost},
      {"the last release", Stop::kLastRelease},
      {"a restart", Stop::kRestart},
  };
  for (const ThreadEvent& e : kThreadEvents) {
    for (const Case& c : stops) {
      SCOPED_TRACE(std::string(e.name) + ", " + c.name);
      Engine().Reset();
      std::unique_ptr<PacedHost> other;
      if (c.stop == Stop::kBesideAnotherHost) {
        other = std::make_unique<PacedHost>("BCPacingOtherWindow", Table());
        PumpMessages(100);
      }
      Engine().SendToWindowOnThreadEvents(e.event);
      auto paced = std::make_unique<PacedHost>("BCPacingStopWindow", Table());
      const DWORD threadId = paced->host->GetPacingThreadId();
      ASSERT_NE(threadId, 0u);
      const UniqueKernelHandle thread = OpenThreadOf(threadId);
      ASSERT_TRUE(thread);
      // A thread in its loop; with the attach event the thread is still held
      // in its start, waiting for this thread.
      if (e.event == kTestEngineOnThreadDetach) PumpMessages(100);

      const ULONGLONG start = GetTickCount64();
      switch (c.stop) {
        case Stop::kDestroy:
        case Stop::kBesideAnotherHost:
          paced->host->StopEngine();
          break;
        case Stop::kLastRelease:
          paced->window.Route(nullptr);
          paced->host.reset();
          break;
        case Stop::kRestart:
          paced->Restart(Table());
          break;
      }
      const ULONGLONG took = GetTickCount64() - start;
      EXPECT_LT(took, 1000u);
      std::printf("stop took %llu ms: %s, %s\n", took, e.name, c.name);

      EXPECT_TRUE(WaitPumping(thread.Get(), 3000)) << "the stopped pacing thread never ended";
      const int32_t running = (c.stop == Stop::kRestart ? 1 : 0) + (other ? 1 : 0);
      EXPECT_EQ(EngineHost::RunningPacingThreads(), running);
      if (c.stop == Stop::kRestart) {
        EXPECT_NE(paced->host->GetPacingThreadId(), 0u);
        EXPECT_NE(paced->host->GetPacingThreadId(), threadId);
      }
      if (other) {
        const int32_t instance = other->host->GetInstanceId();
        Engine().ClearCalls();
        PumpMessages(200);
        size_t steps = 0;
        for (const auto& call : Engine().CallsOf(kTestEngineStep))
          steps += call.instanceId == instance ? 1 : 0;
        EXPECT_GT(steps, 0u) << "the other host stopped pacing";
      }
      // Every thread past its start before the engine's sending thread goes.
      PumpMessages(100);
      Engine().SendToWindowOnThreadEvents(0);
      paced.reset();
      other.reset();
    }
  }
}

TEST_F(PacingThreadTest, TheLastReleaseThatFreesTheEngineReturnsAtOnceWhenAThreadEventNeedsTheWindowThread) {
  const std::string name = UniqueProductName("PacingUnload");
  InstalledProduct product(Wide(name));
  ASSERT_TRUE(product.Install());
  // The test's own reference keeps the copy mapped for its control calls; the
  // host's FreeLibrary still goes through the loader.
  const UniqueModule engine(LoadLibraryW(product.LibraryPath().c_str()));
  TestEngineControl control;
  ASSERT_TRUE(control.Bind(engine.Get()));
  for (const ThreadEvent& e : kThreadEvents) {
    SCOPED_TRACE(e.name);
    control.Reset();
    auto* module = new EngineModule;
    module->SetProductName(name.c_str());
    HostWindow window("BCPacingUnloadWindow");
    auto* host = new RecordingHost;
    window.Route(host);
    host->SetUsePacingThread(true);
    host->SetEngineModule(module);
    module->Release();  // the host holds the only reference, as the player host does
    host->StartEngine();
    ASSERT_TRUE(host->IsEngineRunning());
    control.SendToWindowOnThreadEvents(e.event);
    host->AttachWindow(window.Get(), 0, 0);
    host->SetAudioFresh(true);
    host->SetPacingActive(true);
    const UniqueKernelHandle thread = OpenThreadOf(host->GetPacingThreadId());
    ASSERT_TRUE(thread);
    // With the attach event the thread is still held in its start.
    if (e.event == kTestEngineOnThreadDetach) {
      PumpMessages(100);
      ASSERT_FALSE(control.CallsOf(kTestEngineStep).empty());
    }

    window.Route(nullptr);
    const ULONGLONG start = GetTickCount64();
    host->Release();
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_LT(took, 1000u);
    std::printf("stop took %llu ms: %s, the last release that frees the engine\n", took, e.name);
    if (e.event == kTestEngineOnThreadDetach) {
      // A thread that paced: the engine goes here, before the release
      // returns, and the thread has given its lock back.
      const auto released = control.CallsOf(kTestEngineReleaseAPI);
      ASSERT_EQ(released.size(), 1u) << "the release returned before the engine went";
      EXPECT_EQ(released[0].threadId, GetCurrentThreadId()) << "the engine was freed off the window's thread";
      EXPECT_EQ(ModuleLock::Count(), 0) << "the release returned with the module still in use";
    }
    // One still held in its start frees the engine once this thread pumps. Under load its start
    // was once held until the test engine's own 5 s bound on its thread-attach wait ran out
    // (cause not found): the wait outlasts that bound, and still fails a thread that never ends.
    EXPECT_TRUE(WaitPumping(thread.Get(), 10000)) << "the stopped pacing thread never ended";
    EXPECT_EQ(control.CallsOf(kTestEngineReleaseAPI).size(), 1u);
    EXPECT_EQ(ModuleLock::Count(), 0);
  }
  control.Reset();
}

// Sends the pacing message from a thread of its own and keeps the answer.
class PacingSender {
 public:
  explicit PacingSender(HWND window) : mWindow(window) {
    mThread.Reset(CreateThread(nullptr, 0, &PacingSender::Run, this, 0, nullptr));
  }
  PacingSender(const PacingSender&) = delete;
  PacingSender& operator=(const PacingSender&) = delete;
  ~PacingSender() { Join(); }

  // True when the window answered.
  bool Join() {
    if (mThread) WaitPumping(mThread.Get(), 5000);
    mThread.Reset();
    return mAnswered;
  }

 private:
  static DWORD WINAPI Run(void* context) {
    auto* self = static_cast<PacingSender*>(context);
    DWORD_PTR answer = 0;
    self->mAnswered = SendMessageTimeoutA(self->mWindow, WM_MBUTTONDBLCLK, 0, EngineHost::kPacingMessageParam,
                                          SMTO_NORMAL, 5000, &answer) != 0;
    return 0;
  }

  HWND mWindow;
  bool mAnswered = false;
  UniqueKernelHandle mThread;
};

TEST_F(PacingThreadTest, APacingMessageNeverStepsInsideAStopOrInsideAnotherEngineCall) {
  {
    SCOPED_TRACE("a pacing message queued at the stop, served inside SetTarget(null) and Destroy");
    Engine().Reset();
    Engine().ServeSentMessagesIn(kTestEngineServeInDetach | kTestEngineServeInStep |
                                 kTestEngineServeInDestroy);
    Engine().SetStepPeriod(0);
    PacedHost paced("BCPacingQueuedWindow", Table());
    // Until the first step, for at most 3 s: a loaded 32-bit run once had none after 50 ms.
    PumpMessagesUntil([&] { return !Engine().CallsOf(kTestEngineStep).empty(); }, 3000);
    ASSERT_FALSE(Engine().CallsOf(kTestEngineStep).empty());
    // Busy without pumping, as the player's thread is right before Destroy:
    // the next pacing message waits for this thread.
    paced.host->SetAudioFresh(true);
    ASSERT_TRUE(WaitForSentMessage()) << "no pacing message waits";

    Engine().ClearCalls();
    paced.host->StopEngine();
    PumpMessages(50);
    for (const auto& call : Engine().Calls()) {
      const bool detach = call.kind == kTestEngineSetTarget && call.pointer == nullptr;
      EXPECT_TRUE(detach || call.kind == kTestEngineDestroy)
          << "call kind " << call.kind << " for instance " << call.instanceId << " after its stop began";
    }
    EXPECT_EQ(Engine().CallsOf(kTestEngineDestroy).size(), 1u);
    EXPECT_EQ(Engine().NestedCalls(), 0);
  }
  {
    SCOPED_TRACE("a pacing message served inside Step");
    Engine().Reset();
    Engine().ServeSentMessagesIn(kTestEngineServeInStep);
    HostWindow window("BCPacingNestedWindow");
    HostPtr host(new RecordingHost);
    window.Route(host.get());
    host->SetEngineTable(Table());
    host->StartEngine();
    host->AttachWindow(window.Get(), 0, 0);
    PacingSender sender(window.Get());
    ASSERT_TRUE(WaitForSentMessage()) << "no pacing message waits";

    Engine().ClearCalls();
    host->Idle();
    EXPECT_TRUE(sender.Join()) << "the pacing message went unanswered";
    EXPECT_EQ(Engine().CallsOf(kTestEngineStep).size(), 1u);
    EXPECT_EQ(Engine().NestedCalls(), 0);
    window.Route(nullptr);
  }
}

int32_t gLocksInDestroy = -1;

void NoteLocksInDestroy(void*, const TestEngineCall* call) {
  if (call->kind == kTestEngineDestroy) gLocksInDestroy = ModuleLock::Count();
}

TEST_F(PacingThreadTest, TheModuleStaysInUseWhileAStopRunsAndUntilThePacingThreadHasEnded) {
  // Threads of earlier tests may still be on their way out.
  for (int i = 0; i < 200 && ModuleLock::Count() != 0; ++i) PumpMessages(10);
  ASSERT_EQ(ModuleLock::Count(), 0);
  {
    PacedHost paced("BCPacingLockWindow", Table());
    const UniqueKernelHandle thread = OpenThreadOf(paced.host->GetPacingThreadId());
    ASSERT_TRUE(thread);
    PumpMessages(50);
    EXPECT_EQ(ModuleLock::Count(), 1) << "a running pacing thread holds one lock";
    paced.host->StopEngine();
    ASSERT_TRUE(WaitPumping(thread.Get(), 2000));
    EXPECT_EQ(ModuleLock::Count(), 0) << "the ended thread gave its lock back";
  }
  HostPtr host(new RecordingHost);
  host->SetEngineTable(Table());
  host->StartEngine();
  gLocksInDestroy = -1;
  Engine().SetObserver(&NoteLocksInDestroy, nullptr);
  host->StopEngine();
  Engine().SetObserver(nullptr, nullptr);
  EXPECT_EQ(gLocksInDestroy, 1) << "the engine's Destroy ran with the module free to unload";
  EXPECT_EQ(ModuleLock::Count(), 0);
}

TEST_F(PacingThreadTest, AMessagePostedToThePacingThreadLetsItsReplyWaitSleep) {
  BusyWindowThread busy;
  ASSERT_NE(busy.Window(), nullptr);
  HostPtr host(new RecordingHost);
  host->SetUsePacingThread(true);
  host->SetEngineTable(Table());
  host->StartEngine();
  host->AttachWindow(busy.Window(), 0, 0);
  host->SetAudioFresh(true);
  host->SetPacingActive(true);
  const DWORD threadId = host->GetPacingThreadId();
  ASSERT_NE(threadId, 0u);
  Sleep(100);  // the message is out; the thread waits for a reply that never comes

  ASSERT_TRUE(PostThreadMessageW(threadId, WM_APP, 0, 0));
  const uint64_t before = host->GetPacingWakeUps();
  Sleep(600);
  // About two a time-out (300 ms): the time-out and the 1 ms sleep after it.
  EXPECT_LT(host->GetPacingWakeUps() - before, 20u) << "the reply wait spun on the posted message";
  host->StopEngine();
}

// Notes its own end.
class WatchedHost : public RecordingHost {
 public:
  explicit WatchedHost(bool* destroyed) : mDestroyed(destroyed) {}

 protected:
  ~WatchedHost() override { *mDestroyed = true; }

 private:
  bool* mDestroyed;
};

TEST_F(PacingThreadTest, AThreadStillInItsLoopAfterTheStopWaitKeepsItsHost) {
  bool destroyed = false;
  auto* host = new WatchedHost(&destroyed);
  HostWindow window("BCPacingStuckWindow");
  host->SetUsePacingThread(true);
  host->SetEngineTable(Table());
  host->StartEngine();
  host->AttachWindow(window.Get(), 0, 0);
  host->SetPacingActive(true);  // no fresh audio: it sleeps until woken
  const UniqueKernelHandle thread = OpenThreadOf(host->GetPacingThreadId());
  ASSERT_TRUE(thread);
  PumpMessages(50);
  ASSERT_NE(SuspendThread(thread.Get()), DWORD(-1));

  host->Release();  // the last reference: waits the full stop wait, then gives up
  EXPECT_FALSE(destroyed) << "the host went while its pacing thread could still read it";
  EXPECT_EQ(EngineHost::RunningPacingThreads(), 1);

  ResumeThread(thread.Get());
  EXPECT_TRUE(WaitPumping(thread.Get(), 2000)) << "the resumed thread did not leave";
  EXPECT_EQ(EngineHost::RunningPacingThreads(), 0);
  EXPECT_FALSE(destroyed) << "a host once given to its thread is never freed";
}

}  // namespace
