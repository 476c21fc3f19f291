/*
 * Owns XThread objects in an XQueue guarded by one critical section. Stopping, waiting and reaping
 * walk the queue under that lock, and reaping deletes the threads whose state is kClosed, which
 * XThread::Wait sets.
 */
#include "runtime/XThreadGroup.h"

#include <algorithm>

#include "runtime/XThread.h"

namespace {

// A group destroyed inside the player's process may not hang it: a thread
// that ignores its stop request is left running after this long.
constexpr int32_t kDestructionWaitLimit = 2000;

}  // namespace

XThreadGroup::XThreadGroup(int32_t waitTimeout, bool leaveRunningOnTimeout)
    : mWaitTimeout(waitTimeout), mLeaveRunningOnTimeout(leaveRunningOnTimeout) {}

XThreadGroup::~XThreadGroup() {
  RequestStopAll();
  // Threads are waited for one after another, each for at most 2000 ms, so three threads that
  // ignore the stop take up to six seconds.
  WaitAll(std::min(mWaitTimeout, kDestructionWaitLimit), true);
  const XCriticalSectionLock lock(mLock);
  while (void* thread = mThreads.PopFront()) delete static_cast<XThread*>(thread);
}

bool XThreadGroup::Add(XThread* thread) {
  if (!thread) return false;
  const XCriticalSectionLock lock(mLock);
  return mThreads.PushBack(thread);
}

void XThreadGroup::Reap() {
  const XCriticalSectionLock lock(mLock);
  for (int i = 0; i < int(mThreads.GetCount());) {
    auto* thread = static_cast<XThread*>(mThreads.GetItem(i));
    if (thread->GetState() != XThread::kClosed) {
      ++i;
      continue;
    }
    // RemoveItems shifts the later items down, so i stays where it is after a removal.
    mThreads.RemoveItems(i, 1);
    delete thread;
  }
}

void XThreadGroup::WaitAll(int32_t timeout, bool leaveRunning) {
  {
    const XCriticalSectionLock lock(mLock);
    for (int i = 0; i < int(mThreads.GetCount());) {
      auto* thread = static_cast<XThread*>(mThreads.GetItem(i));
      // The lock is held through every wait, so Add and GetCount on other threads block meanwhile;
      // without leaveRunning, a thread still running stays in the group.
      if (thread->Wait(timeout) || !leaveRunning) {
        ++i;
        continue;
      }
      // The thread is removed before LeaveRunning, because after that call its own thread may
      // delete it.
      mThreads.RemoveItems(i, 1);
      thread->LeaveRunning();
    }
  }
  Reap();
}

void XThreadGroup::RequestStopAll() {
  {
    const XCriticalSectionLock lock(mLock);
    for (uint32_t i = 0; i < mThreads.GetCount(); ++i)
      static_cast<XThread*>(mThreads.GetItem(int(i)))->RequestStop();
  }
  Reap();
}

void XThreadGroup::StopAll() {
  RequestStopAll();
  WaitAll(mWaitTimeout, mLeaveRunningOnTimeout);
}

uint32_t XThreadGroup::GetCount() {
  const XCriticalSectionLock lock(mLock);
  return mThreads.GetCount();
}
