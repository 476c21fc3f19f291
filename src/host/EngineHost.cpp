#include "host/EngineHost.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "files/XTextReader.h"
#include "host/EngineModule.h"
#include "runtime/ModuleLock.h"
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

constexpr uint32_t kHostTraceChannel = 1;

}  // namespace

EngineHost::~EngineHost() {
  StopEngine();
  KillPacingTimer();
  LetEndingPacingGo();
}

int32_t EngineHost::Release() {
  if (GetRefCount() == 1) StopPacing();
  return BCSharedObject::Release();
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
    // Freeing the engine here would wait for the loader lock that a pacing
    // thread still in its start may hold.
    if (mEndingPacing && !mEndingPacing->WaitUntilStarted(PacingThread::kStartWaitMs))
      mEndingPacing->KeepUntilLetGo(std::move(mModule));
    mModule.Reset();
    LetEndingPacingGo(true);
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
  {
    const EngineCall call(this);
    mState = mTable->Create()(&instanceId, 0, &EngineHost::HostCallback, this, mHostParameters.mText);
  }
  mInstanceId.store(instanceId, std::memory_order_release);
}

void EngineHost::StopEngine() {
  if (mStopping) return;
  // An engine's Destroy that runs a message loop lets the player unload idle
  // modules: this one is in use until the stop is over.
  const ModuleLockHold inUse;
  // The engine's Destroy may run a message whose handler drops the last
  // reference to this host: it goes only once the stop is over.
  BCSharedRef<EngineHost> keepAlive;
  if (GetRefCount() > 0) keepAlive = BCSharedRef<EngineHost>::Retain(this);
  mStopping = true;

  // The pacing thread only ever waits for the stop, a wake or a reply it no
  // longer needs, so it leaves its loop at once and this thread need serve
  // no message. Its exit is not awaited: other libraries' thread detach
  // runs there and may need this very thread.
  StopPacing();

  const int32_t instanceId = GetInstanceId();
  if (instanceId != 0) {
    DetachWindow();
    VisualAPI* table = mTable;
    // Gone before Destroy begins: an engine that serves messages inside it
    // gets no Step or message for the instance it is destroying.
    mInstanceId.store(0, std::memory_order_release);
    {
      const EngineCall call(this);
      table->Destroy()(instanceId);
    }
    mState = kErrNotStarted;
  }
  mStopping = false;
}

void EngineHost::StopPacing() {
  BCSharedRef<PacingThread> pacing = std::move(mPacing);
  if (!pacing) return;
  if (pacing->Stop(kStopWaitMs)) {
    LetEndingPacingGo();
    mEndingPacing = std::move(pacing);
    return;
  }
  // It may read this host at any moment, so the host never goes. The thread
  // holds its own stop state, module lock and module reference.
  TracePrintf(kTraceNewline | kHostTraceChannel,
              "EngineHost (0x%X): pacing thread 0x%X still in its loop after %d ms; the host is kept",
              unsigned(uintptr_t(this)), unsigned(pacing->GetThreadId()), int(kStopWaitMs));
  if (GetRefCount() > 0) Retain();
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
  if (instanceId == 0 || mStopping || mEngineCalls > 0) return;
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
  int32_t step;
  {
    const EngineCall call(this);
    step = mTable->Step()(current, 0, 0);
  }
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
  const EngineCall call(this);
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
    // Off: the thread leaves its loop by itself once the instance is gone.
    if (on) StartPacingThread();
    return;
  }
  if (on) {
    ArmPacingTimer(window, period);
  } else {
    KillPacingTimer();
  }
}

void EngineHost::LetEndingPacingGo(bool waitForLock) {
  if (!mEndingPacing) return;
  mEndingPacing->LetGo();
  // A thread not yet begun ends whenever its start is over; waiting for it
  // could wait for this very thread.
  if (waitForLock && mEndingPacing->WaitUntilStarted(0) && !mEndingPacing->WaitUntilDone(kStopWaitMs)) {
    TracePrintf(kTraceNewline | kHostTraceChannel, "EngineHost (0x%X): pacing thread 0x%X still ending",
                unsigned(uintptr_t(this)), unsigned(mEndingPacing->GetThreadId()));
  }
  mEndingPacing.Reset();
}

void EngineHost::StartPacingThread() {
  if (mPacing && !mPacing->HasLeftLoop()) return;
  // A thread that left its loop by itself is let go; the new one gets a stop
  // state of its own.
  StopPacing();
  LetEndingPacingGo();
  auto pacing = BCSharedRef<PacingThread>::Adopt(new (std::nothrow) PacingThread(this));
  if (pacing && pacing->Start()) mPacing = std::move(pacing);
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
  // Only a window it may step is worth waking it for.
  if (mPacing && GetPacedWindow()) mPacing->Wake();
}

// Called by the system from the window's message loop: nothing may leave.
void CALLBACK EngineHost::PacingTimer(HWND, UINT, UINT_PTR id, DWORD) {
  EngineHost* host = reinterpret_cast<EngineHost*>(id);
  try {
    host->Idle();
    host->SetPacingActive(true);
  } catch (...) {
    TracePrintf(kTraceNewline | kHostTraceChannel, "EngineHost (0x%X): pacing timer ended by an exception",
                unsigned(uintptr_t(host)));
  }
}

int32_t EngineHost::NextPacingSleep(PacingThread& pacing) {
  if (!IsAudioFresh()) return kUntilWoken;
  const HWND window = GetPacedWindow();
  if (!window) return kUntilWoken;
  int64_t period = 0;
  switch (pacing.SendPacingMessage(window, &period)) {
    case PacingThread::Reply::kAnswered:
      return int32_t(std::clamp<int64_t>(period + kPeriodExtraMs, 1, std::numeric_limits<int32_t>::max()));
    case PacingThread::Reply::kWindowGone:
      // Until an attach brings a window: no polling of a window that is gone.
      mDeadWindow.store(window, std::memory_order_release);
      return kUntilWoken;
    case PacingThread::Reply::kNone:
      break;
  }
  return 1;
}

DWORD EngineHost::GetPacingThreadId() const {
  return mPacing ? mPacing->GetThreadId() : 0;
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

// The engine calls in here: nothing may leave.
int32_t EngineHost::HostCallback(void* context, int64_t code, void* data, int64_t size) {
  if (!context) return kErrNotHandled;
  try {
    return static_cast<EngineHost*>(context)->HandleEngineMessage(code, data, size);
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  } catch (...) {
    return kErrSystem;
  }
}

int64_t EngineHost::SendToEngine(uint32_t code, void* data, int64_t size) {
  if (!mTable) return 0;
  const EngineCall call(this);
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
