/*
 * Exercises the thread runtime: XThread's lifecycle (start, wait, stop request, being left
 * running), XThreadGroup's reaping and stopping of the threads it owns, plus XCriticalSection
 * re-entry and XSemaphore count limits. SetUp installs a trace callback that copies every line
 * into a global vector guarded by a mutex, and tests compare that record with the lines they
 * expect. GateThread and DeafThread block in Run until an event is set. Their static destruction
 * counters show whether an object was deleted, including by its own thread after it was left
 * running.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Win32Resources.h"
#include "runtime/ResultCodes.h"
#include "runtime/Trace.h"
#include "runtime/XCriticalSection.h"
#include "runtime/XSemaphore.h"
#include "runtime/XThread.h"
#include "runtime/XThreadGroup.h"

namespace {

// The callback runs on worker threads while the test thread reads, so every access to gTraced
// takes this lock.
std::mutex gTracedLock;
std::vector<std::pair<uint32_t, std::string>> gTraced;

// Stores a copy of the text, so recorded entries do not depend on the caller's buffer.
void RecordTrace(uint32_t channel, const char* text) {
  const std::lock_guard<std::mutex> lock(gTracedLock);
  gTraced.emplace_back(channel, text);
}

// An owning event handle.
class Event {
 public:
  // A manual-reset event that starts unset. Once Set, every later wait on it succeeds, so a gate
  // set before Start lets Run return on its first wait.
  Event() : mHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  void Set() { SetEvent(mHandle.Get()); }
  HANDLE Handle() const { return mHandle.Get(); }

 private:
  UniqueKernelHandle mHandle;
};

// Blocks until released (or forever), then finishes; counts its destruction.
class GateThread : public XThread {
 public:
  // Tests reset this to 0 before use. The destructor bumps it wherever the object is deleted,
  // including on its own thread after LeaveRunning.
  static inline std::atomic<int> destroyed{0};

  // Without a gate the thread only polls, so it ends only when a stop is requested.
  explicit GateThread(const char* name, HANDLE gate = nullptr) : XThread(name), mGate(gate) {}
  ~GateThread() override { ++destroyed; }

  // Recorded inside Run, because GetThreadID reads 0 once the thread has closed.
  std::atomic<DWORD> mRunThreadID{0};
  std::atomic<int> mStopCalls{0};

 protected:
  // Checks the stop flag about every 5 ms. With a gate it returns as soon as the gate is
  // signalled; otherwise it sleeps between checks.
  void Run() override {
    mRunThreadID = GetCurrentThreadId();
    while (!IsStopRequested()) {
      if (mGate && WaitForSingleObject(mGate, 5) == WAIT_OBJECT_0) return;
      if (!mGate) Sleep(5);
    }
  }
  // Returns 41 on the first call and 42 on the second, so a result of 41 proves a single
  // notification.
  int32_t StopRequested() override { return 40 + ++mStopCalls; }

 private:
  HANDLE mGate;
};

// Channel 11 routed to standard output and recorded for one test.
class XThreadTest : public testing::Test {
 protected:
  // Clears old records before the callback is installed, so each test sees only its own lines.
  void SetUp() override {
    gTraced.clear();
    SetTraceChannel(11, kTraceToConsole);
    SetTraceCallback(RecordTrace);
  }
  // Removes the callback before closing the channel.
  void TearDown() override {
    SetTraceCallback(nullptr);
    SetTraceChannel(11, 0);
  }
  // Returns a copy taken under the lock, so comparisons do not race with worker threads appending.
  std::vector<std::pair<uint32_t, std::string>> Traced() {
    const std::lock_guard<std::mutex> lock(gTracedLock);
    return gTraced;
  }
};

}  // namespace

// A second Start is refused while the first is live. After Wait succeeds the state is kClosed and
// the thread ID reads 0.
TEST_F(XThreadTest, NamedThreadTracesStartAndEnd) {
  Event gate;
  GateThread thread("Worker", gate.Handle());
  EXPECT_EQ(thread.GetState(), XThread::kCreated);
  ASSERT_EQ(thread.Start(), kOk);
  EXPECT_EQ(thread.Start(), kErrBadArgument);
  gate.Set();
  EXPECT_TRUE(thread.Wait(0x7FFFFFFF));
  EXPECT_EQ(thread.GetState(), XThread::kClosed);
  EXPECT_EQ(thread.GetThreadID(), 0u);
  EXPECT_NE(thread.mRunThreadID.load(), 0u);
  const std::vector<std::pair<uint32_t, std::string>> expected = {{0x1200000B, "XThread (Worker): START"},
                                                                  {0x1200000B, "XThread (Worker): END"}};
  EXPECT_EQ(Traced(), expected);
}

// With no name, the trace shows the thread ID as 0x-prefixed hexadecimal, so the expected line is
// built from the ID that Run recorded.
TEST_F(XThreadTest, UnnamedThreadShowsItsIdInHexadecimal) {
  Event gate;
  gate.Set();
  GateThread thread(nullptr, gate.Handle());
  ASSERT_EQ(thread.Start(), kOk);
  ASSERT_TRUE(thread.Wait(0x7FFFFFFF));
  char display[64];
  std::snprintf(display, sizeof(display), "XThread (0x%x): START", unsigned(thread.mRunThreadID.load()));
  ASSERT_FALSE(Traced().empty());
  EXPECT_EQ(Traced().front().second, display);
}

// A negative or zero time-out returns false at once; the 1000 ms bound only guards against
// blocking.
TEST_F(XThreadTest, NegativeTimeOutOnlyPolls) {
  Event gate;
  GateThread thread("Poller", gate.Handle());
  ASSERT_EQ(thread.Start(), kOk);
  const DWORD before = GetTickCount();
  EXPECT_FALSE(thread.Wait(-5));
  EXPECT_FALSE(thread.Wait(0));
  EXPECT_LT(GetTickCount() - before, 1000u);
  EXPECT_NE(thread.GetState(), XThread::kClosed);
  EXPECT_NE(thread.GetThreadID(), 0u) << "a time-out leaves the thread as it was";
  gate.Set();
  EXPECT_TRUE(thread.Wait(0x7FFFFFFF));
}

// LeaveRunning neither kills the thread nor deletes the object. Once the gate opens, the thread
// ends, deletes its own object and traces END after LEFT RUNNING.
TEST_F(XThreadTest, AThreadLeftRunningEndsByItselfAndDeletesItsObject) {
  GateThread::destroyed = 0;
  Event gate;
  auto* thread = new GateThread("Stuck", gate.Handle());
  ASSERT_EQ(thread->Start(), kOk);
  while (thread->GetState() != XThread::kRunning) Sleep(1);
  // The test's own SYNCHRONIZE handle lets it wait for the system thread after the object has let
  // it go.
  const UniqueKernelHandle handle(OpenThread(SYNCHRONIZE, FALSE, thread->GetThreadID()));
  ASSERT_TRUE(handle);
  thread->LeaveRunning();
  EXPECT_EQ(WaitForSingleObject(handle.Get(), 0), DWORD(WAIT_TIMEOUT)) << "the thread was killed";
  EXPECT_EQ(GateThread::destroyed.load(), 0);
  gate.Set();
  EXPECT_EQ(WaitForSingleObject(handle.Get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(GateThread::destroyed.load(), 1) << "the thread deletes the object it was left with";
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {0x1200000B, "XThread (Stuck): START"},
      {0x1200000B, "XThread (Stuck): LEFT RUNNING"},
      {0x1200000B, "XThread (Stuck): END"}};
  EXPECT_EQ(Traced(), expected);
}

// With no gate only the stop flag ends Run. RequestStop hands back StopRequested's result, 41.
TEST_F(XThreadTest, RequestStopSetsTheFlagThenNotifies) {
  GateThread thread("Stoppable");
  ASSERT_EQ(thread.Start(), kOk);
  EXPECT_EQ(thread.RequestStop(), 41);
  EXPECT_TRUE(thread.IsStopRequested());
  EXPECT_TRUE(thread.Wait(0x7FFFFFFF));
  EXPECT_EQ(thread.mStopCalls.load(), 1);
}

// A thread that never started counts as finished: even a negative time-out returns true and the
// state becomes kClosed.
TEST_F(XThreadTest, NeverStartedThreadWaitsAsClosed) {
  GateThread thread("Idle");
  EXPECT_TRUE(thread.Wait(-5));
  EXPECT_EQ(thread.GetState(), XThread::kClosed);
}

// The group owns what it holds. StopAll empties it and deletes all three objects, and each thread
// traces START and END, giving six lines. Add refuses null.
TEST_F(XThreadTest, GroupStopAllReapsEveryClosedThread) {
  GateThread::destroyed = 0;
  XThreadGroup group;
  for (const char* name : {"A", "B", "C"}) {
    auto* thread = new GateThread(name);
    ASSERT_EQ(thread->Start(), kOk);
    ASSERT_TRUE(group.Add(thread));
  }
  EXPECT_FALSE(group.Add(nullptr));
  EXPECT_EQ(group.GetCount(), 3u);
  group.StopAll();
  EXPECT_EQ(group.GetCount(), 0u);
  EXPECT_EQ(GateThread::destroyed.load(), 3);
  EXPECT_EQ(Traced().size(), 6u);
}

TEST_F(XThreadTest, GroupWaitAllLeavesThreadsRunningOnlyWhenAsked) {
  GateThread::destroyed = 0;
  Event never;
  Event gate;
  XThreadGroup group(50, false);
  auto* stuck = new GateThread("Stuck", never.Handle());
  auto* done = new GateThread("Done", gate.Handle());
  ASSERT_EQ(stuck->Start(), kOk);
  ASSERT_EQ(done->Start(), kOk);
  group.Add(stuck);
  group.Add(done);
  gate.Set();
  // Reaps and deletes the finished thread; the stuck one stays in the group, still running.
  group.WaitAll(300, false);
  EXPECT_EQ(group.GetCount(), 1u) << "the finished thread is reaped, the stuck one stays";
  EXPECT_EQ(stuck->GetState(), XThread::kRunning);
  // Opened now, because the second WaitAll takes the thread out of the group.
  const UniqueKernelHandle handle(OpenThread(SYNCHRONIZE, FALSE, stuck->GetThreadID()));
  ASSERT_TRUE(handle);
  // Removes the stuck thread without killing or deleting it. Only after its event is set does it
  // end and delete itself, bringing the count to 2.
  group.WaitAll(-5, true);
  EXPECT_EQ(group.GetCount(), 0u);
  EXPECT_EQ(GateThread::destroyed.load(), 1);
  EXPECT_EQ(WaitForSingleObject(handle.Get(), 0), DWORD(WAIT_TIMEOUT)) << "the stuck thread was killed";
  never.Set();
  EXPECT_EQ(WaitForSingleObject(handle.Get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(GateThread::destroyed.load(), 2);
}

// Group destruction stops and deletes all three: one that never started, one started after being
// added, and one whose gate is never set but which still checks its stop flag.
TEST_F(XThreadTest, GroupDestructionStopsAndDestroysItsThreads) {
  GateThread::destroyed = 0;
  Event never;
  {
    // Long enough for a polite thread on a loaded machine; the group waits only until all end.
    XThreadGroup group(10000, false);
    auto* polite = new GateThread("Polite");
    auto* stuck = new GateThread("Stuck", never.Handle());
    auto* idle = new GateThread("Idle");
    ASSERT_EQ(polite->Start(), kOk);
    group.Add(polite);
    group.Add(stuck);
    group.Add(idle);
    ASSERT_EQ(stuck->Start(), kOk);
  }
  EXPECT_EQ(GateThread::destroyed.load(), 3);
}

// Runs no matter what it is asked, until its event is set.
class DeafThread : public XThread {
 public:
  // Counts deletions, which happen only once the event is set and Run returns.
  static inline std::atomic<int> destroyed{0};

  explicit DeafThread(HANDLE release) : XThread("Deaf"), mRelease(release) {}
  ~DeafThread() override { ++destroyed; }

 protected:
  // Never checks IsStopRequested, so only the release event ends it.
  void Run() override { WaitForSingleObject(mRelease, INFINITE); }

 private:
  HANDLE mRelease;
};

// The group is deleted on a separate thread, so a destructor that hangs fails the bounded wait
// instead of stalling the test. The deaf thread must be left running (traced LEFT RUNNING), not
// killed or deleted, until it is released.
TEST_F(XThreadTest, GroupDestructionLeavesAThreadThatIgnoresItsStopRequestRunning) {
  DeafThread::destroyed = 0;
  Event release;
  auto* deaf = new DeafThread(release.Handle());
  ASSERT_EQ(deaf->Start(), kOk);
  while (deaf->GetState() != XThread::kRunning) Sleep(1);
  const UniqueKernelHandle handle(OpenThread(SYNCHRONIZE, FALSE, deaf->GetThreadID()));
  ASSERT_TRUE(handle);
  auto* group = new XThreadGroup;  // waits without limit when asked to stop
  ASSERT_TRUE(group->Add(deaf));
  struct Destroyer {
    // Deletes the group off the test thread and returns 0.
    static DWORD WINAPI Run(void* group) {
      delete static_cast<XThreadGroup*>(group);
      return 0;
    }
  };
  const UniqueKernelHandle destroyer(CreateThread(nullptr, 0, &Destroyer::Run, group, 0, nullptr));
  ASSERT_TRUE(destroyer);
  // Far beyond the bounded wait: only a destructor that hangs gets here.
  ASSERT_EQ(WaitForSingleObject(destroyer.Get(), 60000), WAIT_OBJECT_0) << "the group's destruction hangs";
  EXPECT_EQ(WaitForSingleObject(handle.Get(), 0), DWORD(WAIT_TIMEOUT)) << "the deaf thread was killed";
  EXPECT_EQ(DeafThread::destroyed.load(), 0);
  const auto traced = Traced();
  EXPECT_NE(std::find(traced.begin(), traced.end(),
                      std::make_pair(0x1200000Bu, std::string("XThread (Deaf): LEFT RUNNING"))),
            traced.end());

  release.Set();
  EXPECT_EQ(WaitForSingleObject(handle.Get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(DeafThread::destroyed.load(), 1) << "the thread deletes the object it was left with";
}

// Each thread does 20000 non-atomic increments under a lock taken twice by the same thread. The
// total reaches 40000 only if the nested lock does not deadlock and the threads never overlap.
TEST(XCriticalSection, SerialisesAndReenters) {
  XCriticalSection section;
  int counter = 0;
  struct Adder : XThread {
    Adder(XCriticalSection& section, int& counter) : mSection(section), mCounter(counter) {}
    void Run() override {
      for (int i = 0; i < 20000; ++i) {
        const XCriticalSectionLock outer(mSection);
        const XCriticalSectionLock inner(mSection);
        mCounter = mCounter + 1;
      }
    }
    XCriticalSection& mSection;
    int& mCounter;
  };
  Adder first(section, counter);
  Adder second(section, counter);
  ASSERT_EQ(first.Start(), kOk);
  ASSERT_EQ(second.Start(), kOk);
  ASSERT_TRUE(first.Wait(0x7FFFFFFF));
  ASSERT_TRUE(second.Wait(0x7FFFFFFF));
  EXPECT_EQ(counter, 40000);
}

// The initial count is 0 and the maximum 3. A zero or negative release adds nothing, so the poll
// fails. Release(2) allows exactly two waits; the third times out after 10 ms.
TEST(XSemaphore, ReleasesOnlyPositiveCountsWithinItsMaximum) {
  XSemaphore semaphore(0, 3);
  ASSERT_TRUE(semaphore.IsValid());
  semaphore.Release(0);
  semaphore.Release(-2);
  EXPECT_FALSE(semaphore.Wait(-5));
  semaphore.Release(2);
  semaphore.Release(5);  // beyond the maximum: refused and ignored
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(10));
}
