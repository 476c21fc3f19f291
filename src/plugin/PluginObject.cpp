/*
 * Implements the plug-in object the player drives. All objects of a process share one PlayerHost,
 * created by the first, and forward media, play-state and window events to it. Create,
 * GoFullscreen and SetCurrentPreset only set a frame countdown. Each RenderWindowed frame counts
 * it down, attaches the engine to the object's window at zero, and sends insets kInsetsDelay
 * frames later.
 */
#include "plugin/PluginObject.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "host/EngineModule.h"
#include "host/VisualAPI.h"
#include "plugin/MediaItem.h"
#include "plugin/PlayerHost.h"
#include "runtime/ExitCallbacks.h"
#include "runtime/ResultCodes.h"
#include "text/TextFunctions.h"

namespace {

// The product name follows the first '-' and ends at the first control
// character.
constexpr char kBuildMarker[] = "DebugBreak-Lumatide\n ..  dgj!f!! fgf";
constexpr int kProductNameBytes = 256;
char gProductName[kProductNameBytes];

constexpr char kMediaCenterExecutable[] = "\\EHSHELL.EXE";
constexpr int kExecutablePathChars = 512;

// Padding makes both parameter strings exactly kHostParamsLength characters, as the static_asserts
// check.
#define BC_HOST_PARAMS_PADDING "                          "
constexpr char kPlayerHostParams[] =
    "Host=\"Windows Media Player\" Realtime=1 FSFlags=2 Kybd=0 Mouse=1 HostAudio=1" BC_HOST_PARAMS_PADDING;
constexpr char kMediaCenterHostParams[] =
    "Host=\"Windows Media Center\" Realtime=1 FSFlags=0 Kybd=1 Mouse=1 HostAudio=1" BC_HOST_PARAMS_PADDING;
static_assert(sizeof(kPlayerHostParams) - 1 == PluginObject::kHostParamsLength);
static_assert(sizeof(kMediaCenterHostParams) - 1 == PluginObject::kHostParamsLength);

// Player play states that end the audio and the track.
constexpr LONG kStopped = 1;
constexpr LONG kMediaEnded = 8;
constexpr LONG kTransitioning = 9;

void RunExitCallbacksAtExit() {
  RunExitCallbacks();
}

void TakeProductNameOnce() {
  // A non-empty name marks the work as done, so the atexit registration and the copy happen on the
  // first call only.
  if (gProductName[0] != 0) return;
  std::atexit(RunExitCallbacksAtExit);
  const char* dash = std::strchr(kBuildMarker, '-');
  const char* name = dash ? dash + 1 : kBuildMarker;
  int length = 0;
  // Copies at most 255 bytes. The terminating null is below ' ' too, so it also stops the loop.
  while (length < kProductNameBytes - 1 && static_cast<unsigned char>(name[length]) >= ' ') {
    gProductName[length] = name[length];
    ++length;
  }
  gProductName[length] = 0;
}

bool RunsInMediaCenter() {
  wchar_t path[kExecutablePathChars] = {};
  // A null module gives the running executable's own path.
  const DWORD length = GetModuleFileNameW(nullptr, path, kExecutablePathChars);
  UtilStr text;
  text.AppendWide(reinterpret_cast<const char16_t*>(path), static_cast<int>(length));
  return PluginObject::IsMediaCenterPath(text);
}

}  // namespace

PluginObject::PluginObject() : PluginObject(RunsInMediaCenter()) {}

PluginObject::PluginObject(bool mediaCenter)
    : mMediaCenter(mediaCenter), mRestartDelay(mediaCenter ? kMediaCenterRestartDelay : kPlayerRestartDelay) {
  TakeProductNameOnce();
  mHostParams.Assign(mMediaCenter ? kMediaCenterHostParams : kPlayerHostParams);
  TakeHostShare();
}

void PluginObject::TakeHostShare() {
  if (PlayerHost::Shared()) {
    mHost = BCSharedRef<PlayerHost>::Retain(PlayerHost::Shared());
    return;
  }
  // An allocation failure leaves mHost null. Each entry point checks for that, and Create tries
  // again.
  BCSharedRef<PlayerHost> host = BCSharedRef<PlayerHost>::Adopt(new (std::nothrow) PlayerHost(mMediaCenter));
  if (!host) return;
  PlayerHost::MakeShared(host.Get());
  // Only the first object of a process sets the host parameters.
  host->SetHostParameters(mHostParams.mText);
  const BCSharedRef<EngineModule> module =
      BCSharedRef<EngineModule>::Adopt(new (std::nothrow) EngineModule());
  if (module) {
    module->SetProductName(ProductName());
    host->SetEngineModule(module.Get());
  }
  mHost = std::move(host);
}

PluginObject::~PluginObject() {
  // Before the player connection: member order alone would release it last.
  mHost.Reset();
  mConnectionPoint.reset();
  mCore.reset();
}

const char* PluginObject::ProductName() {
  TakeProductNameOnce();
  return gProductName;
}

bool PluginObject::IsMediaCenterPath(const UtilStr& executablePath) {
  return EndsWith(kMediaCenterExecutable, false, executablePath.mText, executablePath.mLength);
}

void PluginObject::Disconnect() {
  if (mConnectionPoint) {
    // A zero cookie means the advise never took hold, so there is nothing to unadvise.
    if (mAdviseCookie != 0) mConnectionPoint->Unadvise(mAdviseCookie);
    mAdviseCookie = 0;
    mConnectionPoint.reset();
  }
  mCore.reset();
}

HRESULT PluginObject::SetCore(std::unique_ptr<PlayerCore> core) {
  Disconnect();
  if (!core) return S_OK;
  mCore = std::move(core);
  std::unique_ptr<EventConnection> connection;
  const HRESULT found = mCore->FindEventConnection(&connection);
  if (FAILED(found)) return found;
  if (!connection) return E_UNEXPECTED;
  mConnectionPoint = std::move(connection);
  DWORD cookie = 0;
  const HRESULT advised = mConnectionPoint->Advise(&cookie);
  mAdviseCookie = SUCCEEDED(advised) ? cookie : 0;
  // The connection is kept only after a successful advise with a non-zero cookie. Otherwise it is
  // dropped, while the core stays for play-state queries.
  if (FAILED(advised) || mAdviseCookie == 0) mConnectionPoint.reset();
  return advised;
}

void PluginObject::RequestRestart() {
  if (!mHost) return;
  const HWND attached = mHost->GetWindow();
  // The shared host may be attached to another object's window. It is detached now, and attaching
  // to this one waits for the countdown.
  if (attached && attached != mWindow) mHost->DetachWindow();
  // Raises the countdown to at least the delay, never shortening a longer wait already running.
  if (mStartCountdown < mRestartDelay) mStartCountdown = mRestartDelay;
}

HRESULT PluginObject::Create(HWND window) {
  // A player may re-use an object whose Destroy gave up its share.
  if (!mHost) TakeHostShare();
  if (window != mWindow) {
    mWindow = window;
    RequestRestart();
  }
  return S_OK;
}

HRESULT PluginObject::Destroy() {
  mWindow = nullptr;
  if (!mHost) return S_OK;
  // While other objects hold the host, only this share is dropped. The last holder stops the
  // engine but keeps the host, so a later Create reuses it.
  if (mHost->GetRefCount() > 1) {
    mHost.Reset();
  } else {
    mHost->StopEngine();
  }
  return S_OK;
}

HRESULT PluginObject::NotifyNewMedia(MediaItem* media) {
  if (mHost) mHost->UpdateTrack(media);
  return S_OK;
}

HRESULT PluginObject::MediaInfo(LONG channelCount) {
  if (mHost) mHost->SetChannelCount(channelCount);
  return S_OK;
}

HRESULT PluginObject::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!mHost) {
    // Without a host, the message is reported unhandled with result -1.
    if (result) *result = -1;
    return S_FALSE;
  }
  bool handled = false;
  const int64_t value = mHost->HandleWindowMessage(message, wParam, lParam, &handled);
  if (result) *result = static_cast<LRESULT>(value);
  return handled ? S_OK : S_FALSE;
}

HRESULT PluginObject::RenderWindowed(const TimedLevel* levels) {
  if (!mHost) return S_OK;
  // The engine refused our window, also at a re-attach of the host's own.
  if (mStartCountdown == 0 && mWindow && mHost->GetWindow() == mWindow && !mHost->IsAttachedToWindow())
    mStartCountdown = mRestartDelay;
  const bool mismatch = mHost->GetWindow() != mWindow;
  if (mStartCountdown > 0 || mismatch) {
    // A countdown of 3 sleeps on the frames that leave 2 and 1 and attaches on the third. A
    // mismatch with the count already at 0 attaches on this very frame.
    if (mStartCountdown > 0) --mStartCountdown;
    if (mStartCountdown != 0) {
      Sleep(1);
    } else {
      const int32_t attached = mHost->AttachWindow(mWindow, mFullscreenRequested ? kTargetFullScreen : 0, 0);
      mInsetsCountdown = kInsetsDelay;
      // A refused attach (or an engine that would not start) is tried again
      // after the delay, never on every frame.
      if (attached != kOk && mWindow) mStartCountdown = mRestartDelay;
    }
  } else if (mInsetsCountdown > 0) {
    // Runs only while the window matches and no restart is pending.
    if (--mInsetsCountdown == 0) mHost->SendInsets();
  }
  // Without a core, audio counts as not playing and is silenced every frame.
  const bool playing = mCore && mCore->GetPlayState() == PlayerCore::kPlaying;
  mHost->HandOffAudio(levels, playing);
  return S_OK;
}

HRESULT PluginObject::GoFullscreen(bool fullScreen) {
  if (fullScreen != mFullscreenRequested) {
    mFullscreenRequested = fullScreen;
    RequestRestart();
  }
  return S_OK;
}

HRESULT PluginObject::SetCurrentPreset(LONG preset) {
  // Clamps into 0 to kPresetCount - 1: -5 becomes 0, 1 stays 1, and kPresetCount + 3 becomes
  // kPresetCount - 1.
  if (preset < 1) preset = 0;
  if (preset > kPresetCount - 1) preset = kPresetCount - 1;
  if (!mHost || preset == mHost->GetCurrentPreset()) return S_OK;
  mHost->SetCurrentPreset(preset);
  // The engine stops now and is attached again once the countdown runs out.
  mHost->StopEngine();
  RequestRestart();
  return S_OK;
}

LONG PluginObject::GetCurrentPreset() const {
  return mHost ? mHost->GetCurrentPreset() : 0;
}

void PluginObject::OnPlayStateChange(LONG state) {
  if (!mHost || (state != kStopped && state != kMediaEnded && state != kTransitioning)) return;
  mHost->SilenceAudio();
  mHost->UpdateTrack(nullptr);
}

void PluginObject::OnPositionChange() {
  if (mHost) mHost->SilenceAudio();
}

void PluginObject::OnMediaChange(bool itemGiven) {
  if (!itemGiven || !mCore || !mHost) return;
  // The current media is asked of the core. When none comes back, the track is left as it was.
  std::unique_ptr<MediaItem> media = mCore->GetCurrentMedia();
  if (media) mHost->UpdateTrack(media.get());
}
