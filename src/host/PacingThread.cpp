#include "host/PacingThread.h"

#include <algorithm>
#include <exception>

#include "host/EngineHost.h"
#include "host/EngineModule.h"
#include "runtime/ModuleLock.h"
#include "runtime/Trace.h"

namespace {

// The reply the pacing thread waits for. Replies come back on the thread that
// sent, so each thread keeps its own; the ticket tells a late reply to an
// earlier message from the one awaited.
struct PacingReplySlot {
  HWND window;
  ULONG_PTR ticket;
  bool answered;
  LRESULT result;
};
thread_local PacingReplySlot tPacingReply{};
std::atomic<ULONG_PTR> gPacingTickets{0};
std::atomic<int32_t> gRunningThreads{0};
std::atomic<int32_t> gLiveThreads{0};

constexpr uint32_t kHostTraceChannel = 1;

}  // namespace

PacingThread::PacingThread(EngineHost* host) : mHost(host) {}

bool PacingThread::Start() {
  // Without its events the thread could only poll; the engine then stays still.
  if (!mStop || !mWake || !mLoopLeft || !mLetGo || !mDone || !mStarted || mThread) return false;
  mWaitsForLetGo = mHost->GetEngineModule() != nullptr;
  // The thread takes its module reference itself: here it would need the
  // loader lock, which a thread still in another library's thread attach or
  // detach may hold while it waits for this very thread.
  ModuleLock::Acquire();
  Retain();
  // Counted from here, so that a thread not yet scheduled counts too.
  gRunningThreads.fetch_add(1);
  gLiveThreads.fetch_add(1);
  mThread.Reset(CreateThread(nullptr, 0, &PacingThread::ThreadMain, this, 0, &mThreadId));
  if (mThread) return true;
  gRunningThreads.fetch_sub(1);
  gLiveThreads.fetch_sub(1);
  mThreadId = 0;
  Release();
  ModuleLock::Release();
  return false;
}

void PacingThread::LetGo() {
  SetEvent(mLetGo.Get());
}

bool PacingThread::WaitUntilStarted(int32_t waitMs) {
  return mThread && WaitForSingleObject(mStarted.Get(), DWORD(std::max(waitMs, 0))) == WAIT_OBJECT_0;
}

bool PacingThread::WaitUntilDone(int32_t waitMs) {
  return !mThread || WaitForSingleObject(mDone.Get(), DWORD(std::max(waitMs, 0))) == WAIT_OBJECT_0;
}

bool PacingThread::Stop(int32_t waitMs) {
  mStopRequested.store(true);
  if (mStop) SetEvent(mStop.Get());
  int32_t expected = kNotEntered;
  if (mLoopState.compare_exchange_strong(expected, kLeft)) {
    // Not entered yet (the system may hold it in another library's thread
    // start, waiting for this very thread): it never will be.
    if (mThread) gRunningThreads.fetch_sub(1);
    return true;
  }
  return WaitForSingleObject(mLoopLeft.Get(), DWORD(std::max(waitMs, 0))) == WAIT_OBJECT_0;
}

bool PacingThread::HasLeftLoop() const {
  return mLoopState.load() == kLeft;
}

DWORD WINAPI PacingThread::ThreadMain(void* context) {
  auto* self = static_cast<PacingThread*>(context);
  SetEvent(self->mStarted.Get());
  // Until now the module lock kept the module; from here this reference
  // keeps it too, up to the thread's last instruction.
  HMODULE module = nullptr;
  const bool referenced = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                             reinterpret_cast<LPCWSTR>(&PacingThread::ThreadMain), &module);
  self->RunLoop();
  // Nothing of the host after this. An engine still loaded would see this
  // thread's exit in its thread detach, under the loader lock that the
  // player's thread needs to free it: the host lets go once it has freed
  // the engine, or when the engine stays.
  if (self->mWaitsForLetGo) WaitForSingleObject(self->mLetGo.Get(), INFINITE);
  self->mKeptModule.Reset();
  // Without a reference the lock stays, and the module with it, for good.
  // With one, the module stays mapped to the last instruction whatever the
  // player unloads.
  if (referenced) ModuleLock::Release();
  SetEvent(self->mDone.Get());
  // The thread's own reference may be the last one of the object.
  self->Release();
  gLiveThreads.fetch_sub(1);
  if (!referenced) return 1;
  // Returning would run code of a module that may be unloaded by now.
  FreeLibraryAndExitThread(module, 1);
}

void PacingThread::RunLoop() {
  int32_t expected = kNotEntered;
  if (mLoopState.compare_exchange_strong(expected, kInLoop)) {
    try {
      // The replies to the pacing message come through this thread's queue.
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      while (!mStopRequested.load() && mHost->IsEngineRunning()) Sleep(mHost->NextPacingSleep(*this));
    } catch (const std::exception& error) {
      TracePrintf(kTraceNewline | kHostTraceChannel, "PacingThread (0x%X): loop ended by %s",
                  unsigned(uintptr_t(this)), error.what());
    } catch (...) {
      TracePrintf(kTraceNewline | kHostTraceChannel, "PacingThread (0x%X): loop ended by an exception",
                  unsigned(uintptr_t(this)));
    }
    gRunningThreads.fetch_sub(1);
    mLoopState.store(kLeft);
  }
  SetEvent(mLoopLeft.Get());
}

int32_t PacingThread::RunningThreads() {
  return gRunningThreads.load();
}

int32_t PacingThread::LiveThreads() {
  return gLiveThreads.load();
}

void PacingThread::NoteWakeUp() {
  mHost->mPacingWakeUps.fetch_add(1, std::memory_order_relaxed);
}

void PacingThread::Wake() {
  // Pairs with the fence in Sleep: either the thread sees the host's new
  // state or this sees the thread asleep.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (mSleeps.load(std::memory_order_relaxed)) SetEvent(mWake.Get());
}

void PacingThread::Sleep(int32_t ms) {
  if (ms != EngineHost::kUntilWoken) {
    TimedSleep(std::max(ms, 1));
    return;
  }
  mSleeps.store(true, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!mHost->HasFrameToPace()) {
    const HANDLE events[] = {mStop.Get(), mWake.Get()};
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
    NoteWakeUp();
  }
  mSleeps.store(false, std::memory_order_relaxed);
}

void PacingThread::TimedSleep(int32_t ms) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  const int32_t owed = int32_t(std::min<int64_t>(mLateMicros / 1000, ms - 1));
  const int32_t wait = ms - owed;
  QueryPerformanceCounter(&start);
  WaitForSingleObject(mStop.Get(), DWORD(wait));
  NoteWakeUp();
  QueryPerformanceCounter(&end);
  const int64_t slept = int64_t(double(end.QuadPart - start.QuadPart) * 1e6 / double(frequency.QuadPart));
  // A long stall is not made up in a burst of steps: at most one period.
  mLateMicros = std::clamp<int64_t>(mLateMicros + slept - int64_t(ms) * 1000, 0, int64_t(ms) * 1000);
}

// A blocking send could not be given up: the stopping window thread would
// have to serve it. This one waits for the reply in a way the stop ends.
PacingThread::Reply PacingThread::SendPacingMessage(HWND window, int64_t* period) {
  PacingReplySlot& reply = tPacingReply;
  const bool awaiting = reply.ticket != 0 && !reply.answered && reply.window == window;
  if (!awaiting) {
    reply = PacingReplySlot{window, gPacingTickets.fetch_add(1) + 1, false, 0};
    if (!SendMessageCallbackA(window, WM_MBUTTONDBLCLK, 0, EngineHost::kPacingMessageParam,
                              &PacingThread::PacingReplied, reply.ticket)) {
      reply.ticket = 0;
      return IsWindow(window) ? Reply::kNone : Reply::kWindowGone;
    }
  }
  // A window of this thread answered inside the send; another thread's reply
  // arrives like a sent message and is taken by the peek.
  const ULONGLONG end = GetTickCount64() + EngineHost::kPacingTimeoutMs;
  for (;;) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    // A message posted to this thread is nobody's business here; left in the
    // queue it would end every wait at once.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    }
    if (reply.answered) {
      reply.ticket = 0;
      // The window answers the int32 period; on x86 an LRESULT holds just its
      // 32 bits, so a negative period is read back signed on both processors.
      *period = int64_t(int32_t(reply.result));
      return Reply::kAnswered;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end || mStopRequested.load()) break;
    const HANDLE stop = mStop.Get();
    // Any input wakes it: only the peek needs to know how a reply is queued.
    MsgWaitForMultipleObjectsEx(1, &stop, DWORD(end - now), QS_ALLINPUT, 0);
    NoteWakeUp();
  }
  // Still awaited: the next pass waits on, and sends nothing new.
  if (mStopRequested.load() || IsWindow(window)) return Reply::kNone;
  reply.ticket = 0;
  return Reply::kWindowGone;
}

void CALLBACK PacingThread::PacingReplied(HWND, UINT, ULONG_PTR ticket, LRESULT result) {
  PacingReplySlot& reply = tPacingReply;
  if (ticket != reply.ticket) return;
  reply.answered = true;
  reply.result = result;
}
