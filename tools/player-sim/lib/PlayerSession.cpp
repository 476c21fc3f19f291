/*
 * Runs one simulated playback session. Run creates the player's windows, then CreateEffect loads
 * the registered visualization and StartItem opens the first playlist item. The loop runs the
 * script steps that are due, advances the position from the steady clock, renders at the requested
 * rate, takes periodic screenshots and pumps window messages. It stops at the time limit, at the
 * playlist's end plus a short tail, or on a close request. Key handlers arriving through the
 * window listener change the play state, position, item or full-screen flag that Render reads.
 * ShutDown is called from Run and from the destructor, and gathers the closing figures only once.
 */
#include "PlayerSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EffectCatalog.h"
#include "Utf8Text.h"
#include "platform/Win32Resources.h"

namespace player_sim {
namespace {

// Minimum seconds between two unforced progress refreshes, measured against mLastProgress.
constexpr double kProgressInterval = 0.25;
// Used only when no fixed run length is set: the loop stops this long after mEndedAt.
constexpr double kTailAfterEnd = 0.5;  // keeps rendering briefly after the playlist ends
// The probe is read when renderCalls is a multiple of this. Without an effect renderCalls stays 0,
// so the probe is then read on every render.
constexpr uint64_t kProbeEveryRenders = 4;

// Eight upper-case hex digits after 0x; for example E_FAIL gives "0x80004005". The 16-character
// buffer holds those 10 characters and the terminator.
std::string HexResult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Braced text form of the id. The buffer starts empty, so it stays empty if StringFromGUID2 fails.
std::wstring ClassIdText(const CLSID& id) {
  wchar_t text[64] = L"";
  StringFromGUID2(id, text, 64);
  return text;
}

// Minutes:seconds.tenths, rounded to the nearest tenth, with negatives clamped to zero. For
// example, 75.46 s gives 755 tenths, so 755/600=1, (755/10)%60=15 and 755%10=5, which prints
// "01:15.5".
std::wstring Clock(double seconds) {
  const int tenths = static_cast<int>(std::max(0.0, seconds) * 10.0 + 0.5);
  wchar_t text[32];
  swprintf(text, 32, L"%02d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
  return text;
}

// The engine's own full-screen window, when it has one in this process.
HWND FindEngineFullScreenWindow() {
  // Only a visible window of this class owned by this process counts. A missing window leaves
  // process at 0, which never matches, so it also yields nullptr.
  HWND window = FindWindowW(L"BCFullscreenWindowClass", nullptr);
  DWORD process = 0;
  if (window != nullptr) GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId() && IsWindowVisible(window) ? window : nullptr;
}

// As a keyboard delivers it: the message loop's TranslateMessage makes the
// character, exactly once.
void PostKey(HWND window, UINT virtualKey) {
  if (window == nullptr) return;
  // lParam carries a repeat count of 1 and the scan code at bit 16. Key-up adds bit 30 (previously
  // down) and bit 31 (released). Both are posted so that they pass through Run's TranslateMessage.
  const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  const LPARAM down = 1 | static_cast<LPARAM>(scan) << 16;
  PostMessageW(window, WM_KEYDOWN, virtualKey, down);
  PostMessageW(window, WM_KEYUP, virtualKey, down | (1LL << 30) | (1LL << 31));
}

}  // namespace

// The core exists from construction, because the listener methods and ShutDown use it even when
// the window or effect was never made.
PlayerSession::PlayerSession(SessionOptions options, std::vector<PlaylistItem> playlist)
    : mOptions(std::move(options)), mPlaylist(std::move(playlist)), mCore(SimCore::Create()) {}

// Does nothing when Run already shut down or never created the windows.
PlayerSession::~PlayerSession() {
  ShutDown();
}

SessionReport PlayerSession::Run() {
  mReport.effectName = mOptions.effect;
  PlayerWindowLayout layout;
  layout.paneWidth = mOptions.paneWidth;
  layout.paneHeight = mOptions.paneHeight;
  layout.skinOverlay = mOptions.skinOverlay;
  layout.title = L"Player Simulator - " + mOptions.effect;
  // On failure the report names the failed step and error code, playerRan stays false and no loop
  // runs.
  if (!mWindow.Create(layout)) {
    const DWORD error = GetLastError();
    mReport.problem = std::string("the player's ") + mWindow.FailedStep() + " could not be created (error " +
                      std::to_string(error) + ")";
    // Seen under Wine when its desktop process was started without a display.
    if (error == ERROR_CLASS_DOES_NOT_EXIST) mReport.problem += "; the desktop has no display";
    return mReport;
  }
  mWindowCreated = true;
  mReport.playerRan = true;
  // A failed CreateEffect only sets problem; the loop still plays the playlist, and the effect
  // calls are skipped.
  CreateEffect();
  // With an empty playlist nothing plays and mEnded never becomes true, so without a fixed length
  // only a quit ends the loop.
  if (!mPlaylist.empty()) StartItem(0);

  const double start = MonotonicSeconds();
  const double period = 1.0 / mOptions.fps;
  double nextRender = start;
  // A non-positive interval leaves -1, which the check below never passes. Otherwise the first
  // shot comes after one interval, not at zero.
  double nextScreenshot = mOptions.screenshotEvery > 0.0 ? mOptions.screenshotEvery : -1.0;
  size_t nextStep = 0;
  mLastAdvance = start;
  while (!mQuit) {
    const double now = MonotonicSeconds();
    const double at = now - start;
    // A fixed length wins whatever the playback state; otherwise the loop waits for the end of the
    // last item plus kTailAfterEnd.
    if (mOptions.seconds > 0.0 ? at >= mOptions.seconds : (mEnded && at >= mEndedAt + kTailAfterEnd)) break;
    // Steps are taken in stored order and each runs once as soon as its time has passed, so
    // several overdue steps can run in one pass.
    while (nextStep < mOptions.script.size() && mOptions.script[nextStep].atSeconds <= at) {
      RunScriptStep(mOptions.script[nextStep++], at);
    }
    if (now >= nextRender) {
      AdvancePosition(now);
      // mEndedAt 0.0 means unset; the first render pass after the end stores the elapsed time.
      if (mEnded && mEndedAt == 0.0) mEndedAt = at;
      Render();
      nextRender += period;
      // For example, at 30 fps (period 0.0333) a render that ran 0.1 s late schedules the next one
      // a period after now instead of firing three back to back.
      if (nextRender < now) nextRender = now + period;  // never try to catch up in a burst
    }
    if (nextScreenshot > 0.0 && at >= nextScreenshot) {
      TakeScreenshots(at);
      nextScreenshot += mOptions.screenshotEvery;
    }
    ShowProgress(at, false);

    // The wait is capped at 50 ms so that script steps, screenshots and progress are checked often
    // even at low fps. It is zero when a render is overdue; MWMO_INPUTAVAILABLE returns at once
    // when input is already queued.
    const double wait = std::clamp(nextRender - MonotonicSeconds(), 0.0, 0.05);
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(wait * 1000.0), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    MSG message;
    // Drains the whole queue. WM_QUIT sets mQuit, but the messages behind it are still dispatched.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) mQuit = true;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  mReport.wallSeconds = MonotonicSeconds() - start;
  // The forced call writes the final figures; the newline ends the console line that the \r
  // updates kept rewriting.
  ShowProgress(mReport.wallSeconds, true);
  if (mOptions.progress) std::fputs("\n", stdout);
  // Fills the report's closing figures before returning; the destructor's later call then does
  // nothing.
  ShutDown();
  return mReport;
}

// Each failure sets problem and returns with mEffect null, and every later effect call checks
// mEffect or mEffect2 first.
void PlayerSession::CreateEffect() {
  const std::optional<InstalledEffect> installed = FindInstalledEffect(mOptions.effect);
  if (!installed) {
    mReport.problem = "no visualization named \"" + Utf8(mOptions.effect) +
                      "\" is registered under HKLM\\SOFTWARE\\Microsoft\\MediaPlayer\\Objects\\Effects";
    return;
  }
  // Prefers the display name and falls back to the registry key.
  mReport.effectName = installed->name.empty() ? installed->key : installed->name;
  mReport.effectClassId = installed->classIdText;
  if (!installed->classId) {
    mReport.problem = "its classid \"" + Utf8(installed->classIdText) + "\" is not a class id";
    return;
  }
  ComPtr<IUnknown> object;
  const HRESULT created =
      CoCreateInstance(*installed->classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
  if (FAILED(created)) {
    mReport.problem =
        "creating " + Utf8(ClassIdText(*installed->classId)) + " failed with " + HexResult(created);
    return;
  }
  if (FAILED(object->QueryInterface(__uuidof(IWMPEffects), mEffect.PutVoid()))) {
    mReport.problem = "the object does not implement IWMPEffects";
    return;
  }
  // IWMPEffects2 is optional. Without it mEffect2 stays null and Render uses the older DC-based
  // call.
  object->QueryInterface(__uuidof(IWMPEffects2), mEffect2.PutVoid());
  mEffect->GetCapabilities(&mReport.capabilities);
  mReport.effectCreated = true;
  if (mEffect2) {
    // The core is handed over before Create gets the pane; ShutDown undoes this in reverse,
    // calling Destroy and then SetCore(nullptr).
    mEffect2->SetCore(mCore.Get());
    mEffect2->Create(mWindow.Pane());
  }
}

// Resets the position and end state for the new item; pictureUrl is overwritten, so the report
// keeps the last item's.
void PlayerSession::StartItem(size_t index) {
  mItem = index;
  mPosition = 0.0;
  mEnded = false;
  mEndedAt = 0.0;
  ++mReport.itemsStarted;
  PlaylistItem& item = mPlaylist[index];
  mReport.pictureUrl = item.media->Description().pictureUrl;
  // The order in which the player opens an item.
  mCore->SetPlayState(wmppsTransitioning);
  if (mEffect) {
    const UniqueBstr title = MakeBstr(item.media->Description().name.c_str());
    mEffect->MediaInfo(item.clip.channels, item.clip.sampleRate, title.Get());
  }
  if (mEffect2) mEffect2->NotifyNewMedia(item.media.Get());
  mCore->SetCurrentMedia(item.media.Get());
  mCore->SetPlayState(wmppsPlaying);
  // Resetting here keeps the open time out of playback. When AdvancePosition calls this, the
  // previous item's overrun is dropped rather than carried over.
  mLastAdvance = MonotonicSeconds();
}

// mLastAdvance moves even when not playing, so paused or stopped time is never counted later. For
// example, at 44100 Hz, 0.02 s elapsed adds 882 frames.
void PlayerSession::AdvancePosition(double now) {
  const double elapsed = now - mLastAdvance;
  mLastAdvance = now;
  if (mPlaylist.empty() || mCore->PlayState() != wmppsPlaying) return;
  const AudioClip& clip = mPlaylist[mItem].clip;
  mPosition += elapsed * clip.sampleRate;
  mReport.playedSeconds += elapsed;
  if (mPosition < static_cast<double>(clip.FrameCount())) return;
  if (mItem + 1 < mPlaylist.size()) {
    StartItem(mItem + 1);
    return;
  }
  // On the last item the position is clamped to the end, MediaEnded and then Stopped are raised,
  // and mEnded lets Run stop.
  mPosition = static_cast<double>(clip.FrameCount());
  mCore->SetPlayState(wmppsMediaEnded);
  mCore->SetPlayState(wmppsStopped);
  mEnded = true;
}

void PlayerSession::Render() {
  const WMPPlayState state = mCore->PlayState();
  if (state == wmppsPlaying && !mPlaylist.empty()) {
    // Silence carries the position as a timestamp in 100-ns units; for example, frame 22050 at
    // 44100 Hz gives 5,000,000. max(1, ...) avoids dividing by a zero rate.
    mLevels.Build(mPlaylist[mItem].clip, static_cast<size_t>(mPosition), play_state, mFrame);
  } else {
    const int64_t stamp =
        mPlaylist.empty()
            ? 0
            : static_cast<int64_t>(mPosition * 1e7 / std::max(1, mPlaylist[mItem].clip.sampleRate));
    LevelBuilder::BuildSilence(state == wmppsPaused ? pause_state : stop_state, stamp, mFrame);
  }
  // Full screen uses RenderFullScreen, IWMPEffects2 renders into its own windowed target, and
  // otherwise Render draws into the pane's DC over its client rect.
  if (mEffect) {
    if (mFullScreen) {
      ++mReport.fullScreenRenderCalls;
      // A failing full-screen render sends the player back to windowed mode.
      if (FAILED(mEffect->RenderFullScreen(&mFrame))) LeaveFullScreen();
    } else if (mEffect2) {
      mEffect2->RenderWindowed(&mFrame, mRequiredRender ? TRUE : FALSE);
    } else {
      RECT area{};
      GetClientRect(mWindow.Pane(), &area);
      const WindowDc dc(mWindow.Pane());
      mEffect->Render(&mFrame, dc.Get(), &area);
    }
    // mRequiredRender is true for the first render and after leaving full screen, and is cleared
    // after any render call.
    mRequiredRender = false;
    ++mReport.renderCalls;
  }
  if (mReport.renderCalls % kProbeEveryRenders == 0) ReadEngineProbe();
}

// Reads the sample engine's published values through the pane. When state and frames are both zero
// nothing was published, and the report is left unchanged.
void PlayerSession::ReadEngineProbe() {
  HWND pane = mWindow.Pane();
  const uintptr_t state = sample_engine::ReadProbe(pane, sample_engine::kProbeState);
  const uintptr_t frames = sample_engine::ReadProbe(pane, sample_engine::kProbeFrames);
  if (state == 0 && frames == 0) return;
  mReport.probeSeen = true;
  mReport.engineState = state;
  mReport.engineFramesDrawn = frames;
  mReport.engineSampleRequests = sample_engine::ReadProbe(pane, sample_engine::kProbeSampleRequests);
  // Insets are read only when the state flags them as published.
  if ((state & sample_engine::kProbeStateInsets) != 0) {
    mReport.engineInsets = sample_engine::UnpackInsets(
        static_cast<uint32_t>(sample_engine::ReadProbe(pane, sample_engine::kProbeInsetsLeftTop)),
        static_cast<uint32_t>(sample_engine::ReadProbe(pane, sample_engine::kProbeInsetsRightBottom)));
  }
}

// Only S_OK counts as taken; S_FALSE or an error lets the pane handle the message itself.
bool PlayerSession::OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!mEffect2) return false;
  return mEffect2->OnWindowMessage(message, wParam, lParam, result) == S_OK;
}

void PlayerSession::OnToggleFullScreen() {
  // Ignored without an effect or without the full-screen capability. A trip is counted only when
  // GoFullscreen succeeds.
  if (!mEffect || (mReport.capabilities & EFFECT_CANGOFULLSCREEN) == 0) return;
  if (mFullScreen) {
    LeaveFullScreen();
    return;
  }
  if (SUCCEEDED(mEffect->GoFullscreen(TRUE))) {
    mFullScreen = true;
    ++mReport.fullScreenTrips;
  }
}

void PlayerSession::LeaveFullScreen() {
  // The guard keeps repeated calls harmless; the next windowed render is marked as required.
  if (!mFullScreen) return;
  mFullScreen = false;
  mRequiredRender = true;
  if (mEffect) mEffect->GoFullscreen(FALSE);
}

void PlayerSession::OnTogglePause() {
  const WMPPlayState state = mCore->PlayState();
  if (state == wmppsPlaying) {
    // Brings the position up to the moment of pausing; on resume the reset keeps the paused
    // interval from counting. Other states are ignored.
    AdvancePosition(MonotonicSeconds());
    mCore->SetPlayState(wmppsPaused);
  } else if (state == wmppsPaused) {
    mLastAdvance = MonotonicSeconds();
    mCore->SetPlayState(wmppsPlaying);
  }
}

void PlayerSession::OnSeek(double seconds) {
  // Seeking is ignored once the playlist has ended.
  if (mPlaylist.empty() || mEnded) return;
  const AudioClip& clip = mPlaylist[mItem].clip;
  const double old = mPosition / clip.sampleRate;
  // Clamped to the first and last frame. For example, at 44100 Hz, position 88200 with -5 s gives
  // -132300, which clamps to 0; the core gets the old and new positions in seconds.
  mPosition =
      std::clamp(mPosition + seconds * clip.sampleRate, 0.0, static_cast<double>(clip.FrameCount() - 1));
  mCore->RaisePositionChange(old, mPosition / clip.sampleRate);
}

void PlayerSession::OnNextTrack() {
  // On the last item this does nothing.
  if (mItem + 1 < mPlaylist.size()) StartItem(mItem + 1);
}

void PlayerSession::OnCloseRequest() {
  // The loop in Run sees the flag on its next pass.
  mQuit = true;
}

void PlayerSession::RunScriptStep(const ScriptAction& action, double at) {
  // Falls back to the pane when no window on this thread has the focus.
  HWND focus = GetFocus() != nullptr ? GetFocus() : mWindow.Pane();
  switch (action.kind) {
    case ScriptActionKind::kToggleFullScreen:
      // Posted to the main window with the context bit set, so HandlePlayerKey accepts it as
      // Alt+Enter.
      PostMessageW(
          mWindow.Main(), WM_SYSKEYDOWN, VK_RETURN,
          1 | static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16 | kAltContextBit);
      break;
    case ScriptActionKind::kTogglePause:
      PostKey(mWindow.Pane(), VK_SPACE);
      break;
    case ScriptActionKind::kSeekBack:
      PostKey(mWindow.Pane(), VK_LEFT);
      break;
    case ScriptActionKind::kSeekForward:
      PostKey(mWindow.Pane(), VK_RIGHT);
      break;
    case ScriptActionKind::kNextTrack:
      PostKey(mWindow.Pane(), 'N');
      break;
    case ScriptActionKind::kEscape:
      PostKey(focus, VK_ESCAPE);
      break;
    case ScriptActionKind::kKey:
      // Virtual-key codes of letters are their upper-case characters, so 'n' posts 'N'.
      PostKey(focus, static_cast<UINT>(std::towupper(action.key)));
      break;
    case ScriptActionKind::kClick: {
      RECT pane{};
      GetClientRect(mWindow.Pane(), &pane);
      // The click lands in the centre of the pane's client area.
      const LPARAM point = MAKELPARAM(pane.right / 2, pane.bottom / 2);
      PostMessageW(mWindow.Pane(), WM_LBUTTONDOWN, MK_LBUTTON, point);
      PostMessageW(mWindow.Pane(), WM_LBUTTONUP, 0, point);
      break;
    }
    // Captures are kept in the report as pictures, not written as files.
    case ScriptActionKind::kCapture: {
      CapturedFrame frame;
      frame.atSeconds = at;
      if (std::optional<Picture> pane = CaptureClientArea(mWindow.Pane())) frame.pane = std::move(*pane);
      if (HWND fullScreen = FindEngineFullScreenWindow()) frame.fullScreen = CaptureClientArea(fullScreen);
      mReport.captures.push_back(std::move(frame));
      break;
    }
  }
}

void PlayerSession::TakeScreenshots(double at) {
  wchar_t stamp[32];
  // Zero-padded seconds to two decimals; for example, 12.5 gives "0012.50s", as in
  // pane-0012.50s.png.
  swprintf(stamp, 32, L"%07.2fs", at);
  auto save = [&](Picture picture, const wchar_t* what) {
    mScreenshots.Write(mOptions.outDir + L"\\" + what + L"-" + stamp + L".png", std::move(picture));
  };
  if (std::optional<Picture> pane = CaptureClientArea(mWindow.Pane())) {
    if (HWND overlay = mWindow.Overlay()) {
      // The skin's bar is a window of its own; lay it over the picture as the screen shows it.
      RECT bar{};
      RECT paneRect{};
      GetWindowRect(overlay, &bar);
      GetWindowRect(mWindow.Pane(), &paneRect);
      if (std::optional<Picture> top = CaptureClientArea(overlay)) {
        // The bar is drawn at its offset from the pane with alpha 200, the same value that
        // PlayerWindow gives the layered bar.
        BlendOver(*pane, *top, bar.left - paneRect.left, bar.top - paneRect.top, 200);
      }
    }
    save(std::move(*pane), L"pane");
  }
  if (HWND fullScreen = FindEngineFullScreenWindow()) {
    if (std::optional<Picture> picture = CaptureClientArea(fullScreen))
      save(std::move(*picture), L"fullscreen");
  }
}

void PlayerSession::ShowProgress(double at, bool force) {
  // mLastProgress starts at -1, so the first call at time 0 passes.
  if (!force && at - mLastProgress < kProgressInterval) return;
  mLastProgress = at;
  const WMPPlayState state = mCore->PlayState();
  const wchar_t* stateText =
      state == wmppsPlaying ? L"playing" : (state == wmppsPaused ? L"paused " : L"stopped");
  double length = 0.0;
  double position = 0.0;
  std::wstring title;
  if (!mPlaylist.empty()) {
    const PlaylistItem& item = mPlaylist[mItem];
    length = item.clip.DurationSeconds();
    position = mPosition / item.clip.sampleRate;
    title = item.media->Description().name;
  }
  wchar_t figures[160];
  swprintf(figures, 160, L"render %llu  engine frames %llu%s",
           static_cast<unsigned long long>(mReport.renderCalls),
           static_cast<unsigned long long>(mWindow.PacingMessages()), mFullScreen ? L"  [full screen]" : L"");
  const std::wstring line = std::wstring(stateText) + L" " + Clock(position) + L" / " + Clock(length) +
                            L"  " + title + L"  " + figures;
  mWindow.SetStatus(line);
  if (mOptions.progress) {
    std::string text = Utf8(line);
    // Padding to 100 characters lets each \r line cover a longer previous one.
    if (text.size() < 100) text.resize(100, ' ');
    std::fputs(("\r" + text).c_str(), stdout);
    std::fflush(stdout);
  }
}

void PlayerSession::ShutDown() {
  // Runs once; later calls, including the destructor's, return here.
  if (!mWindowCreated) return;
  mWindowCreated = false;
  mReport.pacingMessages = mWindow.PacingMessages();
  // A duration needs at least two pacing messages; with no messages the requested period stays -1.
  mReport.pacingSeconds =
      mReport.pacingMessages > 1 ? mWindow.LastPacingSeconds() - mWindow.FirstPacingSeconds() : 0.0;
  mReport.requestedPeriodMs = mReport.pacingMessages > 0 ? mWindow.LastPacingAnswer() : -1;
  // A final probe read catches the engine's last figures before the effect is destroyed.
  ReadEngineProbe();
  // Full screen is left before Destroy, and IWMPEffects2 is released before IWMPEffects.
  if (mFullScreen && mEffect) mEffect->GoFullscreen(FALSE);
  mFullScreen = false;
  if (mEffect2) {
    mEffect2->Destroy();
    mEffect2->SetCore(nullptr);
  }
  mEffect2.Reset();
  mEffect.Reset();
  // Counted after both effect pointers are released.
  mReport.sinksLeftAdvised = mCore->AdvisedSinkCount();
  // The writer is finished before its written and failed lists are read.
  mScreenshots.Finish();
  mReport.screenshots = mScreenshots.Written();
  for (const std::wstring& path : mScreenshots.Failed()) {
    mReport.screenshotErrors.push_back(Utf8(path) + ": could not be written");
  }
}

}  // namespace player_sim
