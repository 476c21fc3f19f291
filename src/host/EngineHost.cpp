#include "host/EngineHost.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "files/XTextReader.h"
#include "host/EngineModule.h"
#include "runtime/Trace.h"
#include "text/XStringList.h"

namespace {

int32_t ClampToInt32(int64_t value) {
  return int32_t(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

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
std::atomic<int32_t> gRunningPacingThreads{0};

constexpr uint32_t kHostTraceChannel = 1;

}  // namespace

EngineHost::~EngineHost() {
  StopEngine();
  KillPacingTimer();
}

void EngineHost::OnFinalRelease(int32_t) {
  SetEngineModule(nullptr);
  StopEngine();
}

int32_t EngineHost::SetEngineModule(EngineModule* module) {
  if (module == mModule.Get()) return kOk;
  BCSharedRef<EngineModule> incoming = BCSharedRef<EngineModule>::Retain(module);
  SetEngineTable(nullptr);
  if (mModule) {
    mModule->RemoveHost(this);
    mModule.Reset();
  }
  mModule = std::move(incoming);
  if (!module) return kOk;
  module->AddHost(this);
  if (module->GetState() != kOk) return module->GetState();
  SetEngineTable(module->Acquire());
  return kOk;
}

void EngineHost::SetHostParameters(const char* text) {
  mHostParameters.Assign(text ? text : "");
}

void EngineHost::SetEngineTable(VisualAPI* table) {
  StopEngine();
  mTable = table;
  mState = kErrNotStarted;
}

void EngineHost::StartEngine() {
  if (mStopping) return;
  if (!mTable && mState == kErrNotStarted && mModule) {
    VisualAPI* table = mModule->Acquire();
    if (table) {
      SetEngineTable(table);
    } else {
      mState = kErrEngineUnavailable;
    }
  }
  if (!mTable || mState != kErrNotStarted) return;

  StopEngine();
  mPeriod.store(1, std::memory_order_relaxed);
  int32_t instanceId = 0;
  mState = mTable->Create()(&instanceId, 0, &EngineHost::HostCallback, this, mHostParameters.mText);
  mInstanceId.store(instanceId, std::memory_order_release);
}

void EngineHost::StopEngine() {
  if (mStopping) return;
  // The engine's Destroy may run a message whose handler drops the last
  // reference to this host: it goes only once the stop is over.
  BCSharedRef<EngineHost> keepAlive;
  if (GetRefCount() > 0) keepAlive = BCSharedRef<EngineHost>::Retain(this);
  mStopping = true;

  // The pacing thread only ever waits for the stop, a wake or a reply it no
  // longer needs, so it ends at once and this thread need serve no message:
  // a pacing message still queued finds the instance gone.
  mPacingStopRequested.store(true);
  if (mPacingStop) SetEvent(mPacingStop.Get());
  if (mPacingThread) {
    const UniqueKernelHandle thread = std::move(mPacingThread);
    if (WaitForSingleObject(thread.Get(), kStopWaitMs) != WAIT_OBJECT_0) {
      TracePrintf(kTraceNewline | kHostTraceChannel, "EngineHost (0x%X): pacing thread 0x%X left running",
                  unsigned(uintptr_t(this)), unsigned(GetThreadId(thread.Get())));
    }
  }

  const int32_t instanceId = GetInstanceId();
  if (instanceId != 0) {
    DetachWindow();
    VisualAPI* table = mTable;
    // Gone before Destroy begins: an engine that serves messages inside it
    // gets no Step or message for the instance it is destroying.
    mInstanceId.store(0, std::memory_order_release);
    table->Destroy()(instanceId);
    mState = kErrNotStarted;
  }
  mStopping = false;
}

int32_t EngineHost::OnFullScreenRequest(bool) {
  return kErrNotHandled;
}

int32_t EngineHost::OnGetArt(void*) {
  return kErrNotHandled;
}

int32_t EngineHost::OnReleaseArt(void*) {
  return kErrNotHandled;
}

int32_t EngineHost::OnGetSamples(void*) {
  return kErrNotHandled;
}

void EngineHost::OnFullScreenStarted(bool) {}

void EngineHost::OnFullScreenEnded(bool) {}

void EngineHost::Idle() {
  const int32_t instanceId = GetInstanceId();
  if (instanceId == 0) return;
  const HWND window = GetWindow();
  RECT client;
  if (mTrackClientRect && GetClientRect(window, &client) && !SameRect(client, mLastClientRect)) {
    mLastClientRect = client;
    mWindowChanged = true;
  }
  if (mWindowChanged) {
    AttachWindow(window, IsEngineFullScreen() ? kTargetFullScreen : 0, 0);
    mWindowChanged = false;
  }
  // The attach may have stopped the engine (a specialisation may restart it).
  const int32_t current = GetInstanceId();
  if (current == 0) return;
  const int32_t step = mTable->Step()(current, 0, 0);
  mPeriod.store(ClampToInt32(int64_t(mPeriodBias) + step), std::memory_order_relaxed);
}

int32_t EngineHost::AttachWindow(HWND window, uint32_t options, int64_t extra) {
  if (!window) ResetPacing();
  if (!IsEngineRunning() || (window && mStopping)) return kErrNoInstance;
  const int32_t result = SetEngineTarget(window, kTargetWindow, options, extra);
  mKind8Target = nullptr;
  mDeadWindow.store(nullptr, std::memory_order_release);
  mPacedWindow.store(result == kOk ? window : nullptr, std::memory_order_release);
  mWindow.store(window, std::memory_order_release);
  mKind0Target = nullptr;
  FollowAttachedWindow();
  return result;
}

int32_t EngineHost::AttachKind0(void* target, uint32_t options, int64_t extra) {
  if (!target) ResetPacing();
  if (!IsEngineRunning()) return kErrNoInstance;
  const int32_t result = SetEngineTarget(target, kTargetKind0, options, extra);
  mKind8Target = nullptr;
  mPacedWindow.store(nullptr, std::memory_order_release);
  mWindow.store(nullptr, std::memory_order_release);
  mKind0Target = target;
  FollowAttachedWindow();
  return result;
}

int32_t EngineHost::AttachKind1(void* target, uint32_t options, int64_t extra) {
  SetPacingActive(false);
  if (!target) ResetPacing();
  if (!IsEngineRunning()) return kErrNoInstance;
  return SetEngineTarget(target, kTargetKind1, options, extra);
}

int32_t EngineHost::AttachKind8(void* target, uint32_t options, int64_t extra) {
  if (!target) ResetPacing();
  if (!IsEngineRunning()) return kErrNoInstance;
  const int32_t result = SetEngineTarget(target, kTargetKind8, options, extra);
  mKind8Target = target;
  mPacedWindow.store(nullptr, std::memory_order_release);
  mWindow.store(nullptr, std::memory_order_release);
  mKind0Target = nullptr;
  FollowAttachedWindow();
  return result;
}

int32_t EngineHost::SetEngineTarget(void* target, uint32_t kind, uint32_t options, int64_t extra) {
  return mTable->SetTarget()(GetInstanceId(), target, extra, mAttachOptionBits | kind | options);
}

void EngineHost::PlaceWindow(HWND window) {
  if (!mTable) return;
  int32_t rect[4] = {};
  SendToEngine(kCodeWindowRect, rect, sizeof(rect));
  const int64_t width = int64_t(rect[2]) - rect[0];
  const int64_t height = int64_t(rect[3]) - rect[1];
  if (width > 0 && height > 0) {
    MoveWindow(window, rect[0], rect[1], ClampToInt32(width), ClampToInt32(height), TRUE);
    ShowWindow(window, SW_SHOW);
  }
}

void EngineHost::DetachWindow() {
  AttachWindow(nullptr, 0, 0);
}

void EngineHost::SetPacingActive(bool on) {
  // Pacing starts again after the stop, with the next attach.
  if (on && mStopping) return;
  int32_t period = mPeriod.load(std::memory_order_relaxed);
  if (!on) {
    mPeriod.store(0, std::memory_order_relaxed);
    period = -1;
  }
  if (on && period == mArmedPeriod) return;
  const HWND window = GetWindow();
  // Turning pacing on needs a window; remembering the period without one
  // would make the next request with the same period a no-op.
  if (!window) {
    if (!on) {
      mArmedPeriod = -1;
      KillPacingTimer();
    }
    return;
  }
  mArmedPeriod = period;

  if (mUsePacingThread) {
    if (!on) return;  // the thread ends by itself once the instance is gone
    if (mPacingThread && WaitForSingleObject(mPacingThread.Get(), 0) == WAIT_TIMEOUT) return;
    // Without its events the thread could only poll; the engine then stays still.
    if (!mPacingWake || !mPacingStop) return;
    mPacingStopRequested.store(false);
    ResetEvent(mPacingStop.Get());
    // Counted from here, so that a thread not yet scheduled counts too.
    gRunningPacingThreads.fetch_add(1);
    mPacingThread.Reset(CreateThread(nullptr, 0, &EngineHost::PacingThread, this, 0, nullptr));
    if (!mPacingThread) gRunningPacingThreads.fetch_sub(1);
    return;
  }
  if (on) {
    ArmPacingTimer(window, period);
  } else {
    KillPacingTimer();
  }
}

void EngineHost::ArmPacingTimer(HWND window, int32_t period) {
  if (mTimerWindow && mTimerWindow != window) KillPacingTimer();
  const UINT elapse = UINT(std::max<int64_t>(1, int64_t(period) + kTimerExtraMs));
  if (SetTimer(window, reinterpret_cast<UINT_PTR>(this), elapse, &EngineHost::PacingTimer))
    mTimerWindow = window;
}

// The timer carries the host's address: it must never outlive the host on a
// window the host no longer knows.
void EngineHost::KillPacingTimer() {
  if (mTimerWindow) KillTimer(mTimerWindow, reinterpret_cast<UINT_PTR>(this));
  mTimerWindow = nullptr;
}

void EngineHost::FollowAttachedWindow() {
  const HWND window = GetWindow();
  if (mTimerWindow && mTimerWindow != window) {
    if (window) {
      ArmPacingTimer(window, mArmedPeriod);
    } else {
      KillPacingTimer();
    }
  }
  if (window) WakePacingThread();
}

void EngineHost::SetAudioFresh(bool fresh) {
  mAudioFresh.store(fresh);
  if (fresh) WakePacingThread();
}

void EngineHost::WakePacingThread() {
  // Pairs with the fence in PacingWait: either the thread sees the new state
  // or this sees the thread asleep. Only a window it may step is worth
  // waking it for.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (mPacingSleeps.load(std::memory_order_relaxed) && GetPacedWindow()) SetEvent(mPacingWake.Get());
}

void CALLBACK EngineHost::PacingTimer(HWND, UINT, UINT_PTR id, DWORD) {
  EngineHost* host = reinterpret_cast<EngineHost*>(id);
  host->Idle();
  host->SetPacingActive(true);
}

DWORD WINAPI EngineHost::PacingThread(void* context) {
  EngineHost* host = static_cast<EngineHost*>(context);
  // The replies to the pacing message come through this thread's queue.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  while (host->IsEngineRunning() && !host->mPacingStopRequested.load()) {
    host->PacingWait(host->NextPacingSleep());
  }
  gRunningPacingThreads.fetch_sub(1);
  return 1;
}

int32_t EngineHost::RunningPacingThreads() {
  return gRunningPacingThreads.load();
}

int32_t EngineHost::NextPacingSleep() {
  if (!IsAudioFresh()) return kUntilWoken;
  const HWND window = GetPacedWindow();
  if (!window) return kUntilWoken;
  int64_t period = 0;
  switch (SendPacingMessage(window, &period)) {
    case PacingReply::kAnswered:
      return int32_t(std::clamp<int64_t>(period + kPeriodExtraMs, 1, std::numeric_limits<int32_t>::max()));
    case PacingReply::kWindowGone:
      // Until an attach brings a window: no polling of a window that is gone.
      mDeadWindow.store(window, std::memory_order_release);
      return kUntilWoken;
    case PacingReply::kNone:
      break;
  }
  return 1;
}

// A blocking send could not be given up: the stopping window thread would
// have to serve it. This one waits for the reply in a way the stop ends.
EngineHost::PacingReply EngineHost::SendPacingMessage(HWND window, int64_t* period) {
  PacingReplySlot& reply = tPacingReply;
  const bool awaiting = reply.ticket != 0 && !reply.answered && reply.window == window;
  if (!awaiting) {
    reply = PacingReplySlot{window, gPacingTickets.fetch_add(1) + 1, false, 0};
    if (!SendMessageCallbackA(window, WM_MBUTTONDBLCLK, 0, kPacingMessageParam, &EngineHost::PacingReplied,
                              reply.ticket)) {
      reply.ticket = 0;
      return IsWindow(window) ? PacingReply::kNone : PacingReply::kWindowGone;
    }
  }
  // A window of this thread answered inside the send; another thread's reply
  // arrives like a sent message and is taken by the peek.
  const ULONGLONG end = GetTickCount64() + kPacingTimeoutMs;
  for (;;) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (reply.answered) {
      reply.ticket = 0;
      // The window answers the int32 period; on x86 an LRESULT holds just its
      // 32 bits, so a negative period is read back signed on both processors.
      *period = int64_t(int32_t(reply.result));
      return PacingReply::kAnswered;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end || mPacingStopRequested.load()) break;
    const HANDLE stop = mPacingStop.Get();
    // Any input wakes it: only the peek needs to know how a reply is queued.
    MsgWaitForMultipleObjectsEx(stop ? 1 : 0, &stop, DWORD(end - now), QS_ALLINPUT, 0);
  }
  // Still awaited: the next pass waits on, and sends nothing new.
  if (mPacingStopRequested.load() || IsWindow(window)) return PacingReply::kNone;
  reply.ticket = 0;
  return PacingReply::kWindowGone;
}

void CALLBACK EngineHost::PacingReplied(HWND, UINT, ULONG_PTR ticket, LRESULT result) {
  PacingReplySlot& reply = tPacingReply;
  if (ticket != reply.ticket) return;
  reply.answered = true;
  reply.result = result;
}

void EngineHost::TimedPacingWait(int32_t ms) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  const int32_t owed = int32_t(std::min<int64_t>(mPacingLateMicros / 1000, ms - 1));
  const int32_t wait = ms - owed;
  QueryPerformanceCounter(&start);
  WaitForSingleObject(mPacingStop.Get(), DWORD(wait));
  mPacingWakeUps.fetch_add(1, std::memory_order_relaxed);
  QueryPerformanceCounter(&end);
  const int64_t slept = int64_t(double(end.QuadPart - start.QuadPart) * 1e6 / double(frequency.QuadPart));
  // A long stall is not made up in a burst of steps: at most one period.
  mPacingLateMicros =
      std::clamp<int64_t>(mPacingLateMicros + slept - int64_t(ms) * 1000, 0, int64_t(ms) * 1000);
}

void EngineHost::PacingWait(int32_t ms) {
  if (ms != kUntilWoken) {
    TimedPacingWait(std::max(ms, 1));
    return;
  }
  mPacingSleeps.store(true, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!IsAudioFresh() || !GetPacedWindow()) {
    const HANDLE events[] = {mPacingStop.Get(), mPacingWake.Get()};
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
    mPacingWakeUps.fetch_add(1, std::memory_order_relaxed);
  }
  mPacingSleeps.store(false, std::memory_order_relaxed);
}

DWORD EngineHost::GetPacingThreadId() const {
  return mPacingThread ? GetThreadId(mPacingThread.Get()) : 0;
}

void EngineHost::Shutdown() {
  StopEngine();
}

void EngineHost::ResetPacing() {
  SetPacingActive(false);
  mLastClientRect = RECT{};
}

int32_t EngineHost::ReadTextList(uint32_t code, XStringList* list) {
  if (!list) return kErrBadArgument;
  list->SetMode(XPtrList::kInsertionOrder);
  list->RemoveAll();
  TextListRecord record{};
  const int64_t sent = SendToEngine(code, &record, sizeof(record));
  // An answer that is no result code counts as not handled.
  int32_t result = sent == ClampToInt32(sent) ? int32_t(sent) : kErrNotHandled;
  const char* text = record.text.Get();
  if (result == kOk && !text) result = kErrNotHandled;
  if (result != kOk) return result;

  XTextReader reader;
  reader.SetText(UtilStr(text, record.length < 0 ? -1 : record.length));
  UtilStr line;
  while (reader.ReadLine(&line), line.mLength > 0) {
    const void* tab = std::memchr(line.mText, '\t', size_t(line.mLength));
    list->AddText(line.mText, tab ? int(static_cast<const char*>(tab) - line.mText) : line.mLength);
  }
  return result;
}

int32_t EngineHost::HandleEngineMessage(int64_t code, void* data, int64_t size) {
  switch (code) {
    case kCodeFullScreenPrefs: {
      // The engine's size bounds the read; bytes it did not give stay zero.
      std::memset(mFullScreenParameters, 0, sizeof(mFullScreenParameters));
      const int64_t bytes = std::clamp<int64_t>(size, 0, sizeof(mFullScreenParameters));
      if (data && bytes > 0) std::memcpy(mFullScreenParameters, data, size_t(bytes));
      mFullScreenParametersSize = size;
      return kErrNotHandled;
    }
    case kCodeGetSamples:
      return OnGetSamples(data);
    case kCodeFullScreenWanted:
      return OnFullScreenRequest(data != nullptr);
    case kCodeGetArt:
      return OnGetArt(data);
    case kCodeReleaseArt:
      return OnReleaseArt(data);
    case kCodeFullScreenStarted:
      OnFullScreenStarted(data != nullptr);
      return kErrNotHandled;
    case kCodeFullScreenEnded:
      OnFullScreenEnded(data != nullptr);
      return kErrNotHandled;
    default:
      return kErrNotHandled;
  }
}

int32_t EngineHost::HostCallback(void* context, int64_t code, void* data, int64_t size) {
  if (!context) return kErrNotHandled;
  return static_cast<EngineHost*>(context)->HandleEngineMessage(code, data, size);
}

int64_t EngineHost::SendToEngine(uint32_t code, void* data, int64_t size) {
  if (!mTable) return 0;
  return mTable->Send()(GetInstanceId(), code, data, size);
}

bool EngineHost::IsEngineFullScreen() {
  if (!IsEngineRunning()) return false;
  return SendToEngine(kCodeGetFullScreen, nullptr, 0) != 0;
}

void EngineHost::Dump() const {
  TracePrintf(kTraceNewline | 1,
              "EngineHost (0x%X): state = %d, instance = %d, window = 0x%X, period = %d, module = 0x%X",
              unsigned(uintptr_t(this)), mState, GetInstanceId(), unsigned(uintptr_t(GetWindow())),
              GetPeriod(), unsigned(uintptr_t(mModule.Get())));
}
