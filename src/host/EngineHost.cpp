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

// The pacing thread may be blocked sending its message to this very thread:
// serve sent messages while waiting, or the send would run into its time-out.
bool WaitServingSentMessages(HANDLE thread, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < end ? DWORD(end - now) : 0;
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &thread, left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;
  }
}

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
  // First, so that the pacing thread sends nothing more.
  mPacingStopRequested.store(true);
  if (mPacingStop) SetEvent(mPacingStop.Get());
  const int32_t instanceId = GetInstanceId();
  if (instanceId != 0) {
    DetachWindow();
    mTable->Destroy()(instanceId);
    mInstanceId.store(0, std::memory_order_release);
    mState = kErrNotStarted;
  }
  if (mPacingThread) {
    UniqueKernelHandle thread = std::move(mPacingThread);
    if (!WaitServingSentMessages(thread.Get(), kStopWaitMs)) TerminateThread(thread.Get(), 0);
  }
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
  if (!IsEngineRunning()) return kErrNoInstance;
  const int32_t result = SetEngineTarget(window, kTargetWindow, options, extra);
  mKind8Target = nullptr;
  mWindow.store(window, std::memory_order_release);
  mWindowAccepted = window && result == kOk;
  mKind0Target = nullptr;
  FollowAttachedWindow();
  return result;
}

int32_t EngineHost::AttachKind0(void* target, uint32_t options, int64_t extra) {
  if (!target) ResetPacing();
  if (!IsEngineRunning()) return kErrNoInstance;
  const int32_t result = SetEngineTarget(target, kTargetKind0, options, extra);
  mKind8Target = nullptr;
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
    mPacingThread.Reset(CreateThread(nullptr, 0, &EngineHost::PacingThread, this, 0, nullptr));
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
  // or this sees the thread asleep.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (mPacingSleeps.load(std::memory_order_relaxed)) SetEvent(mPacingWake.Get());
}

void CALLBACK EngineHost::PacingTimer(HWND, UINT, UINT_PTR id, DWORD) {
  EngineHost* host = reinterpret_cast<EngineHost*>(id);
  host->Idle();
  host->SetPacingActive(true);
}

DWORD WINAPI EngineHost::PacingThread(void* context) {
  EngineHost* host = static_cast<EngineHost*>(context);
  while (host->IsEngineRunning() && !host->mPacingStopRequested.load()) {
    host->PacingWait(host->NextPacingSleep());
  }
  return 1;
}

int32_t EngineHost::NextPacingSleep() {
  if (!IsAudioFresh()) return kUntilWoken;
  const HWND window = GetPacedWindow();
  if (!window) return kUntilWoken;
  DWORD_PTR period = 0;
  if (!SendMessageTimeoutA(window, WM_MBUTTONDBLCLK, 0, kPacingMessageParam, SMTO_NORMAL, kPacingTimeoutMs,
                           &period)) {
    return 1;
  }
  // The window answers the int32 period; on x86 the answer fills all 32 bits
  // of an unsigned DWORD_PTR, so a negative period must be read back signed.
  return std::clamp<int64_t>(int64_t(int32_t(period)) + kPeriodExtraMs, 1,
                             std::numeric_limits<int32_t>::max());
}

void EngineHost::TimedPacingWait(int32_t ms) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  const int32_t owed = int32_t(std::min<int64_t>(mPacingLateMicros / 1000, ms - 1));
  const int32_t wait = ms - owed;
  QueryPerformanceCounter(&start);
  WaitForSingleObject(mPacingStop.Get(), DWORD(wait));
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
