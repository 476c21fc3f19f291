/*
 * Runs a subclass's Run on a system thread that Start creates. ThreadProcedure names the thread
 * for a debugger, traces its start and end, and moves mState through kRunning and kFinished; Wait
 * sets kClosed once the handle is gone. The state, the id and the stop flag are atomics, so any
 * thread can read them. The owner finishes with an object in one of two ways: Wait and then delete
 * it, or LeaveRunning. After LeaveRunning, mEndOrAbandon makes whichever comes second, the
 * thread's end or LeaveRunning, delete the object.
 */
#include "runtime/XThread.h"

#include "runtime/ResultCodes.h"
#include "runtime/Trace.h"
#include "runtime/WaitTimeout.h"

namespace {

// Channel 11 (0xB in bits 0-23) with the kTraceNewline bit set.
constexpr uint32_t kThreadChannel = 0x1000000B;
// The exception through which a debugger learns a thread's name.
constexpr DWORD kThreadNameException = 0x406D1388;
constexpr DWORD kThreadNameType = 0x1000;

// The record a debugger reads: type, name, thread id, flags.
struct ThreadNameRecord {
  DWORD mType;
  const char* mName;
  DWORD mThreadID;
  DWORD mFlags;
};

LONG CALLBACK ContinueAfterThreadName(EXCEPTION_POINTERS* exception) {
  return exception->ExceptionRecord->ExceptionCode == kThreadNameException ? EXCEPTION_CONTINUE_EXECUTION
                                                                           : EXCEPTION_CONTINUE_SEARCH;
}

// Catches the naming exception for one scope; a debugger sees it first.
class ThreadNameCatcher {
 public:
  // A first argument other than 0 puts this handler first among the vectored handlers.
  ThreadNameCatcher() : mHandler(AddVectoredExceptionHandler(1, ContinueAfterThreadName)) {}
  ~ThreadNameCatcher() {
    if (mHandler) RemoveVectoredExceptionHandler(mHandler);
  }
  ThreadNameCatcher(const ThreadNameCatcher&) = delete;
  ThreadNameCatcher& operator=(const ThreadNameCatcher&) = delete;
  bool IsActive() const { return mHandler != nullptr; }

 private:
  void* mHandler;
};

void NameThreadForDebugger(const char* name, DWORD threadID) {
  const ThreadNameCatcher catcher;
  // Without a handler the raised exception would go unhandled, so nothing is raised when none
  // could be installed.
  if (!catcher.IsActive()) return;
  const ThreadNameRecord record = {kThreadNameType, name, threadID, 0};
  // The argument count is the record size in pointer-sized units: 24 bytes in a 64-bit build give
  // 3 arguments, and 16 bytes in a 32-bit build give 4.
  RaiseException(kThreadNameException, 0, sizeof(record) / sizeof(ULONG_PTR),
                 reinterpret_cast<const ULONG_PTR*>(&record));
}

}  // namespace

XThread::XThread(const char* name) : mName(name ? name : "") {}

XThread::~XThread() {
  if (mHandle) WaitForSingleObject(mHandle.Get(), INFINITE);
}

int32_t XThread::Start() {
  // A failed CreateThread leaves mStarted false, so Start may be called again after kErrSystem.
  if (mStarted) return kErrBadArgument;
  DWORD threadID = 0;
  mHandle.Reset(CreateThread(nullptr, 0, ThreadProcedure, this, 0, &threadID));
  if (!mHandle) return kErrSystem;
  mThreadID.store(threadID, std::memory_order_release);
  mStarted = true;
  return kOk;
}

DWORD WINAPI XThread::ThreadProcedure(void* argument) {
  auto* thread = static_cast<XThread*>(argument);
  const DWORD threadID = GetCurrentThreadId();
  // Start stores the id only after CreateThread returns; storing it here as well makes it readable
  // as soon as the new thread runs.
  thread->mThreadID.store(threadID, std::memory_order_release);
  const UtilStr display = thread->DisplayName(threadID);
  NameThreadForDebugger(display.mText, threadID);
  TracePrintf(kThreadChannel, "%s: START", display.mText);
  thread->mState.store(kRunning, std::memory_order_release);
  thread->Run();
  thread->mState.store(kFinished, std::memory_order_release);
  TracePrintf(kThreadChannel, "%s: END", display.mText);
  // exchange answers the previous value: true means LeaveRunning has already abandoned the object,
  // so this thread is its last user and deletes it.
  if (thread->mEndOrAbandon.exchange(true)) delete thread;
  return 0;
}

// Example: an unnamed thread with id 6700 shows as "XThread (0x1a2c)".
UtilStr XThread::DisplayName(uint32_t threadID) const {
  UtilStr display("XThread ");
  if (mName.mLength > 0)
    display.AppendFormat("(%s)", mName.mText);
  else
    display.AppendFormat("(0x%x)", unsigned(threadID));
  return display;
}

bool XThread::Wait(int32_t timeout) {
  // Only a successful wait closes the handle; after a time-out the handle is kept, so Wait can be
  // called again.
  if (mHandle && WaitForSingleObject(mHandle.Get(), WaitTimeout(timeout)) == WAIT_OBJECT_0) mHandle.Reset();
  // No handle also covers a thread that was never started, so Wait answers true for it at once.
  if (!mHandle) {
    mThreadID.store(0, std::memory_order_release);
    mState.store(kClosed, std::memory_order_release);
  }
  return GetState() == kClosed;
}

void XThread::LeaveRunning() {
  if (mHandle) {
    TracePrintf(kThreadChannel, "%s: LEFT RUNNING", DisplayName(GetThreadID()).mText);
    mHandle.Reset();
    mThreadID.store(0, std::memory_order_release);
  }
  mState.store(kClosed, std::memory_order_release);
  // Never started, or Run has returned meanwhile: nobody else deletes it.
  if (!mStarted || mEndOrAbandon.exchange(true)) delete this;
}

int32_t XThread::RequestStop() {
  // The flag is stored before StopRequested runs, so an override already sees IsStopRequested
  // true.
  mStopRequested.store(true, std::memory_order_release);
  return StopRequested();
}
