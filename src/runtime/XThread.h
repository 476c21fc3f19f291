// A worker thread: derive, put the work in Run, Start it, and Wait for it
// or leave it running. Its start, end and abandonment are traced on
// channel 11. A thread is never killed: one killed inside a lock of the heap,
// the loader or the C runtime would deadlock the process later.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/Win32Resources.h"
#include "runtime/XBase.h"
#include "text/UtilStr.h"

class XThread : public XBase {
 public:
  enum State : int32_t {
    kCreated = 0,
    kRunning = 3,   // set on the new thread just before Run
    kFinished = 4,  // Run returned
    kClosed = 5,    // the handle is released
  };

  // name: shown in the trace and to a debugger; may be null or empty.
  explicit XThread(const char* name = nullptr);
  // Run must not outlive the object: a thread that is still open is waited
  // for. Destroy a thread once Wait answered true, or leave it running.
  ~XThread() override;

  // Creates the system thread, which runs Run. kErrBadArgument when the
  // thread was started before, kErrSystem when the system refuses.
  int32_t Start();
  // Time-out in ms: negative counts as 0 (a poll), 0x7FFFFFFF waits without
  // limit. True once the thread has ended and its handle is closed.
  bool Wait(int32_t timeout);
  // For a thread created with new that did not end in time: releases the
  // handle, traces "LEFT RUNNING" and gives the object to its own thread,
  // which deletes it once Run returns. The caller must not use it again.
  void LeaveRunning();
  // Sets the stop flag, then answers what StopRequested answers.
  int32_t RequestStop();

  bool IsStopRequested() const { return mStopRequested.load(std::memory_order_acquire); }
  int32_t GetState() const { return mState.load(std::memory_order_acquire); }
  uint32_t GetThreadID() const { return mThreadID.load(std::memory_order_acquire); }
  const UtilStr& GetName() const { return mName; }

 protected:
  // The thread's work, called on the new thread.
  virtual void Run() {}
  // Called on the requesting thread after the stop flag is set.
  virtual int32_t StopRequested() { return 0; }

 private:
  static DWORD WINAPI ThreadProcedure(void* thread);
  // "(name)", or "(0x<thread id>)" without a name.
  UtilStr DisplayName(uint32_t threadID) const;

  std::atomic<uint32_t> mThreadID{0};
  UniqueKernelHandle mHandle;
  std::atomic<int32_t> mState{kCreated};
  UtilStr mName;
  std::atomic<bool> mStopRequested{false};
  bool mStarted = false;
  // Set by the first of: Run returned, LeaveRunning. The second deletes.
  std::atomic<bool> mEndOrAbandon{false};
};
