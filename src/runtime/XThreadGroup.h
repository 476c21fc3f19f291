// A set of owned XThreads that are stopped, waited for and reaped together.
#pragma once

#include <cstdint>

#include "runtime/WaitTimeout.h"
#include "runtime/XBase.h"
#include "runtime/XCriticalSection.h"
#include "runtime/XQueue.h"

class XThread;

class XThreadGroup : public XBase {
 public:
  // The defaults of StopAll: how long each thread is waited for, and
  // whether a thread still running then is left running (XThread::LeaveRunning).
  explicit XThreadGroup(int32_t waitTimeout = kWaitWithoutLimit, bool leaveRunningOnTimeout = false);
  // Stops every thread and destroys it; one that outlasts the default
  // time-out (at most two seconds each) is left running, never killed.
  ~XThreadGroup() override;

  // Takes ownership of the thread (started or not). False for null or when
  // the queue cannot grow; the caller then keeps the thread.
  bool Add(XThread* thread);
  // Removes and destroys the closed threads.
  void Reap();
  // Waits for each thread in turn with the full time-out; with leaveRunning,
  // those still running are left running and leave the group. Then reaps.
  void WaitAll(int32_t timeout, bool leaveRunning);
  // RequestStop on every thread, then Reap.
  void RequestStopAll();
  // RequestStopAll, then WaitAll with the defaults.
  void StopAll();

  uint32_t GetCount();

 private:
  XQueue mThreads;
  XCriticalSection mLock;
  int32_t mWaitTimeout;
  bool mLeaveRunningOnTimeout;
};
