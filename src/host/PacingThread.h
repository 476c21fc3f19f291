// One pacing thread of an engine host: its start, its own stop state, the
// references that keep the module and the host in place while it runs, the
// event that tells its loop is left, and its waits. Each pass asks the host
// how long to sleep (EngineHost::NextPacingSleep); the step itself runs on the
// window's thread.
//
// Shared by the host and the thread: the host drops its reference at the
// stop, the thread at its very end, so a thread still ending never shares its
// stop state with a thread started after it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/Win32Resources.h"
#include "runtime/BCSharedObject.h"
#include "runtime/BCSharedRef.h"

class EngineHost;
class EngineModule;

class PacingThread : public BCSharedObject {
 public:
  enum class Reply { kAnswered, kNone, kWindowGone };
  // How long a thread that has not begun may take to begin before it counts
  // as held in another library's thread attach.
  static constexpr int32_t kStartWaitMs = 250;

  // host is read only inside the loop; the stop waits until the loop is left.
  explicit PacingThread(EngineHost* host);

  // Starts the thread with a module lock, to which it adds a reference to
  // this module of its own; it holds both until its last instruction. A
  // thread of a host with an engine module waits after its loop until the
  // host lets it go: its exit runs every library's thread detach under the
  // loader lock, and must not meet the window's thread freeing the engine.
  // False when no thread runs.
  bool Start();
  // The host has freed the engine, or keeps it loaded: a thread that has
  // left its loop may end.
  void LetGo();
  // For a thread that has not begun, before LetGo: it may be held in another
  // library's thread attach, under the loader lock, waiting for the window's
  // thread, so it frees the engine module itself once its start is over.
  void KeepUntilLetGo(BCSharedRef<EngineModule> module) {
    if (mWaitsForLetGo) mKeptModule = std::move(module);
  }
  // Waits up to waitMs, serving no message, until the let-go thread has given
  // back its module lock; true then.
  bool WaitUntilDone(int32_t waitMs);
  // Asks the loop to end and waits up to waitMs, serving no message, for it
  // to be left: true once the thread touches the host no more. A thread not
  // yet in its loop never enters it.
  bool Stop(int32_t waitMs);
  bool HasLeftLoop() const;
  // Waits up to waitMs, serving no message, for the thread to begin its own
  // code: past every library's thread attach, it holds no loader lock.
  bool WaitUntilStarted(int32_t waitMs);
  // 0 before the thread runs.
  DWORD GetThreadId() const { return mThreadId; }
  // Ends a sleep until woken.
  void Wake();
  // Sleeps ms (lateness of earlier sleeps made up), or for
  // EngineHost::kUntilWoken until woken while the host has no frame to pace.
  // A stop ends either.
  void Sleep(int32_t ms);
  // Sends the pacing message unless one to window still waits for its reply,
  // then waits for the reply, the stop or the time-out, whichever is first.
  Reply SendPacingMessage(HWND window, int64_t* period);
  // Threads that have not left their loop, in the whole process.
  static int32_t RunningThreads();
  // Threads that still hold something of theirs (the thread object, its
  // module reference), in the whole process: what a leak count waits for.
  static int32_t LiveThreads();

 protected:
  ~PacingThread() override = default;

 private:
  enum LoopState : int32_t { kNotEntered, kInLoop, kLeft };

  static DWORD WINAPI ThreadMain(void* context);
  static void CALLBACK PacingReplied(HWND window, UINT message, ULONG_PTR ticket, LRESULT result);
  void RunLoop();
  void TimedSleep(int32_t ms);
  void NoteWakeUp();

  EngineHost* const mHost;
  // Manual-reset; set once, by the stop.
  UniqueKernelHandle mStop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> mStopRequested{false};
  // Auto-reset: fresh audio or an attach while the thread sleeps.
  UniqueKernelHandle mWake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Manual-reset: set when the loop is left, or when it will never be entered.
  UniqueKernelHandle mLoopLeft{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Manual-reset: set by LetGo, and by the thread once it holds nothing.
  UniqueKernelHandle mLetGo{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueKernelHandle mDone{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  bool mWaitsForLetGo = false;
  BCSharedRef<EngineModule> mKeptModule;
  std::atomic<int32_t> mLoopState{kNotEntered};
  // Manual-reset: set by the thread's first instruction.
  UniqueKernelHandle mStarted{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Only a sleeping thread needs the wake event: saves a system call per frame.
  std::atomic<bool> mSleeps{false};
  UniqueKernelHandle mThread;
  DWORD mThreadId = 0;
  // How late the timed sleeps woke, in microseconds, made up on later sleeps
  // so the engine steps at its own period. Pacing thread only.
  int64_t mLateMicros = 0;
};
