// Drives one instance of the visual engine: creates and destroys it, gives
// it a window, paces its frames on that window's thread, and carries the
// messages between host and engine. A specialisation overrides the On...
// requests, StartEngine and AttachWindow.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "host/EngineModule.h"
#include "host/PacingThread.h"
#include "host/VisualAPI.h"
#include "runtime/BCSharedObject.h"
#include "runtime/BCSharedRef.h"
#include "runtime/ResultCodes.h"
#include "text/UtilStr.h"

class XStringList;

// The host's state: kErrNotStarted before any instance, kErrEngineUnavailable,
// 0 with an instance, other: the code Create returned.
using EngineState = int32_t;

class EngineHost : public BCSharedObject {
 public:
  // lParam of the blocking message that the pacing thread sends the window.
  static constexpr LPARAM kPacingMessageParam = 0xDEADBEEF;
  // The pacing thread leaves its loop as soon as it is told to; a thread
  // still in it after this long keeps the host for good, traced.
  static constexpr int32_t kStopWaitMs = 8000;
  // Sleeps of the pacing thread besides the engine's own period.
  static constexpr int32_t kPeriodExtraMs = 6;
  // The pacing thread's answer while it has no fresh audio or no window: it
  // sleeps until fresh audio, an attach or a stop wakes it.
  static constexpr int32_t kUntilWoken = -1;
  static constexpr int32_t kPacingTimeoutMs = 300;
  static constexpr int32_t kTimerExtraMs = 5;

  EngineHost() = default;

  // Retains the module, detaches from the old one. The module's state when
  // the engine is not loaded yet, else 0.
  virtual int32_t SetEngineModule(EngineModule* module);
  virtual void SetHostParameters(const char* text);
  // Loads the engine on first use and creates an instance when none exists.
  virtual void StartEngine();
  // Waits for the pacing thread to leave its loop (not for its exit), then
  // detaches and destroys the instance. Runs no message itself; while the
  // engine's calls run whatever messages they serve, nothing starts or paces:
  // StartEngine, an attach and pacing are refused until the stop is over. A
  // stop requested during a stop is the same stop.
  virtual void StopEngine();
  // Engine requests; the defaults answer kErrNotHandled.
  virtual int32_t OnFullScreenRequest(bool wanted);
  virtual int32_t OnGetArt(void* data);
  virtual int32_t OnReleaseArt(void* data);
  // One engine step; re-attaches first when the window changed. Nothing
  // during a stop, without an instance, or inside another engine call (an
  // engine that serves sent messages there).
  virtual void Idle();
  // window null detaches (and turns pacing off). kErrNoInstance without an
  // instance or, for a window, during a stop; otherwise SetTarget's result.
  virtual int32_t AttachWindow(HWND window, uint32_t options, int64_t extra);
  virtual int32_t AttachKind0(void* target, uint32_t options, int64_t extra);
  virtual int32_t AttachKind1(void* target, uint32_t options, int64_t extra);
  virtual int32_t AttachKind8(void* target, uint32_t options, int64_t extra);
  // Moves and shows window where the engine says ('Wind').
  virtual void PlaceWindow(HWND window);
  virtual void DetachWindow();
  // Every message of the attached window passes through here; handled
  // (may be null) tells whether the host consumed it.
  virtual int64_t HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  virtual void SetPacingActive(bool on);
  virtual void Shutdown();
  // Asks the engine for a text with code and adds its lines, each cut
  // before its first tab, to list (emptied first).
  virtual int32_t ReadTextList(uint32_t code, XStringList* list);
  virtual void OnFullScreenStarted(bool started);
  virtual void OnFullScreenEnded(bool ended);
  // Dispatches an engine request to the On... operations.
  virtual int32_t HandleEngineMessage(int64_t code, void* data, int64_t size);
  virtual void ResetPacing();
  virtual int32_t OnGetSamples(void* request);

  // 0 when there is no table.
  int64_t SendToEngine(uint32_t code, void* data, int64_t size);
  // False without an instance; otherwise the engine's answer to 'GetF'.
  bool IsEngineFullScreen();
  // Stops the engine and starts over with table (may be null).
  void SetEngineTable(VisualAPI* table);
  // The function given to Create; context is the host.
  static int32_t HostCallback(void* context, int64_t code, void* data, int64_t size);

  // Frames driven by the pacing thread instead of a window timer.
  void SetUsePacingThread(bool on) { mUsePacingThread = on; }
  // Re-attach when the window's client rectangle changes.
  void SetTrackClientRect(bool on) { mTrackClientRect = on; }
  // Mouse events this close to the left, right and bottom edges are not sent.
  void SetMouseBorder(int32_t pixels) { mMouseBorder = pixels; }
  void SetAttachOptionBits(uint32_t bits) { mAttachOptionBits = bits; }
  void SetPeriodBias(int32_t ms) { mPeriodBias = ms; }
  // Fresh audio waits for the engine; the pacing thread sleeps without it.
  void SetAudioFresh(bool fresh);
  bool IsAudioFresh() const { return mAudioFresh.load(); }

  EngineState GetState() const { return mState; }
  int32_t GetInstanceId() const { return mInstanceId.load(std::memory_order_acquire); }
  bool IsEngineRunning() const { return GetInstanceId() != 0; }
  HWND GetWindow() const { return mWindow.load(std::memory_order_acquire); }
  // An instance runs and took the window at its last attach.
  bool IsAttachedToWindow() const {
    const HWND paced = mPacedWindow.load(std::memory_order_acquire);
    return IsEngineRunning() && paced && paced == GetWindow();
  }
  bool IsStopping() const { return mStopping; }
  void* GetKind0Target() const { return mKind0Target; }
  void* GetKind8Target() const { return mKind8Target; }
  VisualAPI* GetEngineTable() const { return mTable; }
  EngineModule* GetEngineModule() const { return mModule.Get(); }
  const UtilStr& GetHostParameters() const { return mHostParameters; }
  int32_t GetPeriod() const { return mPeriod.load(std::memory_order_relaxed); }
  // The 12 bytes and the size argument of the engine's last 'FSPr'.
  const uint8_t* GetFullScreenParameters() const { return mFullScreenParameters; }
  int64_t GetFullScreenParametersSize() const { return mFullScreenParametersSize; }
  // 0 when no pacing thread runs.
  DWORD GetPacingThreadId() const;
  // How often this host's pacing threads came back from a wait, and how many
  // pacing threads of the process run: what an idle or stopping host costs.
  uint64_t GetPacingWakeUps() const { return mPacingWakeUps.load(std::memory_order_relaxed); }
  static int32_t RunningPacingThreads() { return PacingThread::RunningThreads(); }
  static int32_t LivePacingThreads() { return PacingThread::LiveThreads(); }
  void Dump() const override;
  // The last reference first ends pacing: a pacing thread reads the host
  // until it has left its loop.
  int32_t Release() override;

 protected:
  ~EngineHost() override;
  // Detaches the module and stops the engine, so no instance or pacing
  // thread outlives the host.
  void OnFinalRelease(int32_t reason) override;
  // One pass of a pacing thread: runs a step through the window's thread
  // (pacing sends the message and awaits its reply) and answers how long
  // to sleep before the next one (at least 1 ms), or kUntilWoken.
  int32_t NextPacingSleep(PacingThread& pacing);

 private:
  friend class PacingThread;

  // Counts the engine calls in progress while it lives.
  class EngineCall {
   public:
    explicit EngineCall(EngineHost* host) : mHost(host) { ++mHost->mEngineCalls; }
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;
    ~EngineCall() { --mHost->mEngineCalls; }

   private:
    EngineHost* mHost;
  };

  static void CALLBACK PacingTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
  int32_t SetEngineTarget(void* target, uint32_t kind, uint32_t options, int64_t extra);
  // Steps go only to a window the engine took at its last attach and that
  // still existed when the pacing thread last sent to it.
  HWND GetPacedWindow() const {
    const HWND paced = mPacedWindow.load(std::memory_order_acquire);
    return paced != mDeadWindow.load(std::memory_order_acquire) ? paced : nullptr;
  }
  // Fresh audio and a window to step: what a sleeping pacing thread wakes for.
  bool HasFrameToPace() const { return IsAudioFresh() && GetPacedWindow(); }
  void WakePacingThread();
  void StartPacingThread();
  // Drops the pacing thread once it has left its loop; one that stays in it
  // keeps this host for good.
  void StopPacing();
  // The stopped thread may end: the host has dropped the engine module, or a
  // new thread takes over. With waitForLock, until the thread has given back
  // its module lock.
  void LetEndingPacingGo(bool waitForLock = false);
  // After every attach: the timer and the pacing thread follow the window.
  void FollowAttachedWindow();
  void ArmPacingTimer(HWND window, int32_t period);
  void KillPacingTimer();

  uint16_t mPendingControlChar = 0;
  BCSharedRef<PacingThread> mPacing;
  // Stopped, and waiting to be let go.
  BCSharedRef<PacingThread> mEndingPacing;
  UtilStr mHostParameters;
  EngineState mState = kErrNotStarted;
  std::atomic<int32_t> mInstanceId{0};
  VisualAPI* mTable = nullptr;
  std::atomic<int32_t> mPeriod{0};
  int32_t mPeriodBias = 0;
  int32_t mArmedPeriod = -1;
  std::atomic<bool> mAudioFresh{false};
  BCSharedRef<EngineModule> mModule;
  bool mTrackClientRect = false;
  bool mWindowChanged = false;
  bool mUsePacingThread = false;
  int32_t mMouseBorder = 0;
  uint32_t mAttachOptionBits = 0;
  void* mKind8Target = nullptr;
  std::atomic<HWND> mWindow{nullptr};
  // The window with the engine's answer to its attach in one value, stored
  // before mWindow: the pacing thread can never pair one attach's answer
  // with another attach's window. Null when the engine refused the window.
  std::atomic<HWND> mPacedWindow{nullptr};
  // A paced window that was gone when the pacing thread sent to it; only an
  // attach clears it.
  std::atomic<HWND> mDeadWindow{nullptr};
  // Window's thread only: a stop is in progress; engine calls in progress.
  bool mStopping = false;
  int32_t mEngineCalls = 0;
  void* mKind0Target = nullptr;
  uint8_t mFullScreenParameters[12] = {};
  int64_t mFullScreenParametersSize = 0;
  RECT mLastClientRect = {};
  std::atomic<uint64_t> mPacingWakeUps{0};
  HWND mTimerWindow = nullptr;
};
