// Drives one instance of the visual engine: creates and destroys it, gives
// it a window, paces its frames on that window's thread, and carries the
// messages between host and engine. A specialisation overrides the On...
// requests, StartEngine and AttachWindow.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "host/EngineModule.h"
#include "host/VisualAPI.h"
#include "platform/Win32Resources.h"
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
  // The pacing thread ends as soon as it is told to; a thread that has not
  // ended after this long is left running and traced.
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
  // Ends the pacing thread, then detaches and destroys the instance. Runs no
  // message itself; while the engine's Destroy runs whatever messages it
  // serves, nothing starts again: StartEngine, an attach and pacing are
  // refused until the stop is over. A stop requested during a stop is the
  // same stop.
  virtual void StopEngine();
  // Engine requests; the defaults answer kErrNotHandled.
  virtual int32_t OnFullScreenRequest(bool wanted);
  virtual int32_t OnGetArt(void* data);
  virtual int32_t OnReleaseArt(void* data);
  // One engine step; re-attaches first when the window changed.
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
  static int32_t RunningPacingThreads();
  void Dump() const override;

 protected:
  ~EngineHost() override;
  // Detaches the module and stops the engine, so no instance or pacing
  // thread outlives the host.
  void OnFinalRelease(int32_t reason) override;
  // One pass of the pacing thread: runs a step through the window's thread
  // and answers how long to sleep before the next one (at least 1 ms), or
  // kUntilWoken.
  int32_t NextPacingSleep();

 private:
  enum class PacingReply { kAnswered, kNone, kWindowGone };

  static DWORD WINAPI PacingThread(void* host);
  static void CALLBACK PacingReplied(HWND window, UINT message, ULONG_PTR ticket, LRESULT result);
  // Sends the pacing message unless one to window still waits for its reply,
  // then waits for the reply, the stop or the time-out, whichever is first.
  PacingReply SendPacingMessage(HWND window, int64_t* period);
  static void CALLBACK PacingTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
  int32_t SetEngineTarget(void* target, uint32_t kind, uint32_t options, int64_t extra);
  // Sleeps ms, or until woken for kUntilWoken; a stop request ends either.
  void PacingWait(int32_t ms);
  void TimedPacingWait(int32_t ms);
  // Steps go only to a window the engine took at its last attach and that
  // still existed when the pacing thread last sent to it.
  HWND GetPacedWindow() const {
    const HWND paced = mPacedWindow.load(std::memory_order_acquire);
    return paced != mDeadWindow.load(std::memory_order_acquire) ? paced : nullptr;
  }
  void WakePacingThread();
  // After every attach: the timer and the pacing thread follow the window.
  void FollowAttachedWindow();
  void ArmPacingTimer(HWND window, int32_t period);
  void KillPacingTimer();

  uint16_t mPendingControlChar = 0;
  UniqueKernelHandle mPacingThread;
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
  // Window's thread only: a stop is in progress.
  bool mStopping = false;
  void* mKind0Target = nullptr;
  uint8_t mFullScreenParameters[12] = {};
  int64_t mFullScreenParametersSize = 0;
  RECT mLastClientRect = {};
  // Auto-reset: fresh audio or an attach while the pacing thread sleeps.
  UniqueKernelHandle mPacingWake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Manual-reset: set by StopEngine, cleared when a pacing thread starts.
  UniqueKernelHandle mPacingStop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> mPacingStopRequested{false};
  // Only a sleeping thread needs the event: saves a system call per frame.
  std::atomic<bool> mPacingSleeps{false};
  std::atomic<uint64_t> mPacingWakeUps{0};
  // How late the pacing thread's timed waits woke, in microseconds, made up
  // on later waits so the engine steps at its own period. Pacing thread only.
  int64_t mPacingLateMicros = 0;
  HWND mTimerWindow = nullptr;
};
