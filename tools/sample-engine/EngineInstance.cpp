/*
 * Holds one engine instance that the host drives through SetTarget, Step and Send. Step pulls
 * samples through the host callback, turns the spectrum into decaying bars with falling peaks,
 * scales the scope by a smoothed auto gain, and draws into the target or its full-screen window.
 * Send decodes track, cover-art, insets and input records; input can change the scheme or the
 * gain, or ask the host via the callback to enter or leave full screen. Counters and state are
 * published as properties on the target window. A process-wide count taken from an environment
 * variable makes that many attaches fail.
 */
#include "EngineInstance.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "SampleEngineProbe.h"
#include "runtime/ResultCodes.h"

namespace sample_engine {
namespace {

// Waveform values from the host lie within about +-0.69; spectrum values
// within 0 ... 102.
constexpr float kSpectrumFullScale = 102.0f;
constexpr float kBarDecay = 0.88f;
constexpr float kPeakFall = 0.01f;
constexpr float kGainStep = 1.25f;
constexpr float kMinGain = 0.25f;
constexpr float kMaxGain = 4.0f;
constexpr char16_t kEscape = 0x1B;
constexpr float kAutoGainLevel = 0.55f;
constexpr float kAutoGainFloor = 0.01f;
constexpr float kMaxAutoGain = 4.0f;
constexpr float kAutoGainSmoothing = 0.15f;
constexpr uint64_t kProbeEveryFrames = 8;
// The contract's window target: kind 0x4, with 0x400 when full screen. No
// other kind or option bit is a window.
constexpr uint32_t kWindowTargetKind = 0x4;
constexpr uint32_t kFullScreenOption = 0x400;
constexpr wchar_t kRefusedAttachesVariable[] = L"LUMATIDE_SAMPLE_ENGINE_REFUSED_ATTACHES";
constexpr int kMostRefusedAttaches = 1000;

// Shared by all instances; ReadAttachRefusals sets it each time GetBCVisualAPI hands out the
// table.
int gRefusedAttachesLeft = 0;

// Bar k covers spectrum cells [edge(k), edge(k + 1)): at least one cell each,
// wider towards the high end, the last edge at 256.
int BarEdge(int k, int barCount, int cellCount) {
  // At k = 0 spread is 0, so the edge is 0. At k = barCount spread is 255, so the edge equals
  // cellCount. Because the k term grows by 1 each step and the spread term never shrinks, every
  // bar gets at least one cell.
  const double spread = std::pow(2.0, 8.0 * k / barCount) - 1.0;
  return k + static_cast<int>((cellCount - barCount) * spread / 255.0);
}

std::wstring Widen(const std::string& text) {
  // Each byte becomes one wide character.
  return std::wstring(text.begin(), text.end());
}

}  // namespace

EngineInstance::EngineInstance(HostCallback callback, void* context, const char* hostParameters)
    : mCallback(callback),
      mContext(context),
      mParameters(HostParameters::Parse(hostParameters)),
      mHostName(Widen(mParameters.Text("Host", "host"))),
      mHostAudio(mParameters.Integer("HostAudio", 1) != 0),
      mMouse(mParameters.Integer("Mouse", 1) != 0),
      mRateWindowStart(std::chrono::steady_clock::now()) {}

// Closes the full-screen window directly rather than through LeaveFullScreen, so no ended notice
// goes to the host.
EngineInstance::~EngineInstance() {
  mFullScreen.Close();
  ClearProbe(mTarget);
}

void EngineInstance::ReadAttachRefusals() {
  wchar_t text[16] = L"";
  const DWORD length = GetEnvironmentVariableW(kRefusedAttachesVariable, text, 16);
  // A length of 0 means the variable is unset. A length of 16 or more means the value did not fit
  // the buffer. Both give 0 refusals. Otherwise the value is parsed and clamped: "3" gives 3, and
  // text that is not a number gives 0.
  gRefusedAttachesLeft =
      length == 0 || length >= 16
          ? 0
          : std::clamp(static_cast<int>(std::wcstol(text, nullptr, 10)), 0, kMostRefusedAttaches);
}

int32_t EngineInstance::SetTarget(void* target, int64_t /*extra*/, uint32_t flags) {
  // Only flags 0x4 and 0x404 pass; 0x5, for example, is not handled.
  if ((flags & ~kFullScreenOption) != kWindowTargetKind) return kErrNotHandled;
  HWND window = static_cast<HWND>(target);
  // A null target detaches: the instance leaves full screen and removes the properties from the
  // old window.
  if (window == nullptr) {
    LeaveFullScreen();
    ClearProbe(mTarget);
    mTarget = nullptr;
    return kOk;
  }
  if (!IsWindow(window)) return kErrBadArgument;
  // Checked after IsWindow, so an invalid window does not use up a refusal. A refused attach keeps
  // the previous target.
  if (gRefusedAttachesLeft > 0) {
    --gRefusedAttachesLeft;
    return kErrEngineUnavailable;
  }
  // Moving to a new window removes the properties from the old one.
  if (window != mTarget) {
    ClearProbe(mTarget);
    mTarget = window;
  }
  // Every successful attach sets full screen from the bit, so re-attaching without the bit leaves
  // full screen.
  if ((flags & kFullScreenOption) != 0) {
    EnterFullScreen();
  } else {
    LeaveFullScreen();
  }
  PublishProbe();
  return kOk;
}

int32_t EngineInstance::Step() {
  // Without a target, nothing is fetched or drawn.
  if (mTarget == nullptr) return kFramePeriodMs;
  FetchAudio();
  UpdateBars();
  UpdateFrameRate();

  const bool fullScreen = mFullScreen.Handle() != nullptr;
  SceneContent content;
  content.waveform = mWaveform.data();
  content.waveformCount = mWaveformCount;
  content.bars = mBars.data();
  content.peaks = mPeaks.data();
  content.barCount = kBarCount;
  // The manual gain is multiplied by the smoothed auto gain.
  content.scopeGain = mScopeGain * UpdateAutoGain();
  content.track = &mTrack;
  content.art = &mArt;
  // The full-screen window is ours and nothing covers it.
  content.insets = fullScreen ? Insets{} : mInsets;
  content.scheme = &ColourSchemeAt(mScheme);
  content.trackVersion = mTrackVersion;
  content.status = StatusLine();
  // mFrames counts only successful draws.
  if (mRenderer.Draw(fullScreen ? mFullScreen.Handle() : mTarget, content)) ++mFrames;
  // Window properties cost a trip to the window system each: not every frame.
  if (mFrames % kProbeEveryFrames == 0) PublishProbe();
  return kFramePeriodMs;
}

int64_t EngineInstance::Send(uint32_t code, void* data, int64_t /*size*/) {
  switch (code) {
    case kCodeTrack:
      if (data == nullptr) return kErrBadArgument;
      // A record that cannot be decoded resets the track to empty. The version is bumped either
      // way.
      if (!DecodeTrackRecord(data, mTrack)) mTrack = TrackInfo{};
      ++mTrackVersion;
      PublishProbe();
      return kOk;
    case kCodeCoverArt: {
      if (data == nullptr) return kErrBadArgument;
      const std::string path = DecodeCoverArtRecord(data);
      // An empty path clears the art. A Load that fails also leaves no art, since Load clears
      // first.
      if (path.empty()) {
        mArt.Clear();
      } else {
        mArt.Load(path);
      }
      ++mTrackVersion;
      PublishProbe();
      return kOk;
    }
    case kCodeInsets:
      if (data == nullptr) return kErrBadArgument;
      mInsets = DecodeInsetsRecord(data);
      mInsetsKnown = true;
      PublishProbe();
      return kOk;
    case kCodeEvent:
      if (data == nullptr) return kErrBadArgument;
      return HandleEvent(DecodeEventRecord(data));
    case kCodeGetFullScreen:
      // Answers 1 or 0, not a result code.
      return mFullScreen.Handle() != nullptr ? 1 : 0;
    default:
      return kErrNotHandled;
  }
}

int64_t EngineInstance::HandleEvent(const InputEvent& event) {
  const bool release = (event.flags & kEventRelease) != 0;
  if ((event.flags & kEventWheel) != 0) {
    // The gain is multiplied by 1.25 ^ -wheelY and clamped to 0.25 … 4: wheelY = 1 takes 1.0 to
    // 0.8.
    mScopeGain =
        std::clamp(mScopeGain * std::pow(kGainStep, static_cast<float>(-event.wheelY)), kMinGain, kMaxGain);
    return kOk;
  }
  if ((event.flags & kEventDoubleClick) != 0) {
    RequestFullScreen(mFullScreen.Handle() == nullptr);
    return kOk;
  }
  if ((event.flags & kEventLeftButton) != 0) {
    if (!mMouse) return kErrEventUnused;
    // The scheme advances on the press only, not on the release.
    if (!release) ++mScheme;
    return kOk;
  }
  // Releases and Ctrl or Alt chords go back as unused.
  if (release || (event.flags & (kEventCtrl | kEventAlt)) != 0) return kErrEventUnused;
  switch (event.character) {
    case u'c':
    case u'C':
      ++mScheme;
      return kOk;
    case u'f':
    case u'F':
      RequestFullScreen(mFullScreen.Handle() == nullptr);
      return kOk;
    case kEscape:
      // Escape is claimed only while full screen is open.
      if (mFullScreen.Handle() == nullptr) return kErrEventUnused;
      RequestFullScreen(false);
      return kOk;
    case kKeyUp:
      mScopeGain = std::min(kMaxGain, mScopeGain * kGainStep);
      return kOk;
    case kKeyDown:
      mScopeGain = std::max(kMinGain, mScopeGain / kGainStep);
      return kOk;
    default:
      return kErrEventUnused;
  }
}

// Keys arrive here from the engine's own full-screen window; both Escape and F leave full screen.
void EngineInstance::OnFullScreenKey(UINT virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
    case 'F':
      RequestFullScreen(false);
      break;
    case 'C':
      ++mScheme;
      break;
    case VK_UP:
      mScopeGain = std::min(kMaxGain, mScopeGain * kGainStep);
      break;
    case VK_DOWN:
      mScopeGain = std::max(kMinGain, mScopeGain / kGainStep);
      break;
    default:
      break;
  }
}

void EngineInstance::OnFullScreenCloseRequest() {
  RequestFullScreen(false);
}

void EngineInstance::EnterFullScreen() {
  const bool wasOpen = mFullScreen.Handle() != nullptr;
  // The started notice is sent only when this call opened the window: a failed Open or an already
  // open window sends none.
  if (!mFullScreen.Open(mTarget) || wasOpen) return;
  static int32_t began = 1;
  if (mCallback != nullptr) mCallback(mContext, kCodeFullScreenStarted, &began, 0);
}

void EngineInstance::LeaveFullScreen() {
  // Returns early when already closed, so each ended notice follows one opened window.
  if (mFullScreen.Handle() == nullptr) return;
  mFullScreen.Close();
  static int32_t ended = 1;
  if (mCallback != nullptr) mCallback(mContext, kCodeFullScreenEnded, &ended, 0);
}

void EngineInstance::RequestFullScreen(bool wanted) {
  if (mCallback == nullptr) return;
  static int32_t wantedMarker = 1;
  // The marker pointer asks to enter full screen; null asks to leave.
  const int32_t result = mCallback(mContext, kCodeFullScreenWanted, wanted ? &wantedMarker : nullptr, 0);
  // A host that cannot take the player out of full screen must not leave
  // the user stuck behind a topmost window.
  if (!wanted && result != kOk) LeaveFullScreen();
}

void EngineInstance::FetchAudio() {
  mWaveformCount = 0;
  SampleRequest request{};
  request.recordSize = sizeof(request);
  request.waveformCapacity = kWaveformSize;
  request.waveform.Set(mWaveform.data());
  request.spectrumCapacity = kSpectrumSize;
  request.spectrum.Set(mSpectrum.data());
  // With host audio off or no callback, the waveform count stays 0 and the spectrum is zeroed, so
  // the bars decay.
  if (!mHostAudio || mCallback == nullptr) {
    mSpectrum.fill(0.0f);
    return;
  }
  ++mSampleRequests;
  if (mCallback(mContext, kCodeGetSamples, &request, sizeof(request)) != kOk) {
    mSpectrum.fill(0.0f);
    return;
  }
  // Counts from the host are clamped to capacity: -5 becomes 0 and all cells are zeroed; a count
  // above capacity becomes the capacity. Cells past the count are zeroed so old values do not feed
  // the bars.
  mWaveformCount = std::clamp(request.waveformCount, 0, kWaveformSize);
  const int spectrumCount = std::clamp(request.spectrumCount, 0, kSpectrumSize);
  std::fill(mSpectrum.begin() + spectrumCount, mSpectrum.end(), 0.0f);
}

float EngineInstance::UpdateAutoGain() {
  float peak = 0.0f;
  for (int i = 0; i < mWaveformCount; ++i) peak = std::max(peak, std::abs(mWaveform[i]));
  // Quiet passages are drawn larger; silence keeps the gain and stays a flat line.
  const float target =
      peak > kAutoGainFloor ? std::clamp(kAutoGainLevel / peak, 1.0f, kMaxAutoGain) : mAutoGain;
  // The gain moves 15% of the way each frame: going from 1 toward 4 gives 1 + 3 * 0.15 = 1.45.
  mAutoGain += (target - mAutoGain) * kAutoGainSmoothing;
  return mAutoGain;
}

void EngineInstance::UpdateBars() {
  for (int k = 0; k < kBarCount; ++k) {
    const int first = BarEdge(k, kBarCount, kSpectrumSize);
    const int last = std::min(kSpectrumSize, BarEdge(k + 1, kBarCount, kSpectrumSize));
    float loudest = 0.0f;
    for (int cell = first; cell < last; ++cell) loudest = std::max(loudest, mSpectrum[cell]);
    const float level = std::clamp(loudest / kSpectrumFullScale, 0.0f, 1.0f);
    // A bar jumps up at once but falls to 88% per frame (1.0, 0.88, 0.7744). Its peak falls by
    // 0.01 per frame and never drops below the bar.
    mBars[k] = std::max(level, mBars[k] * kBarDecay);
    mPeaks[k] = std::max(mBars[k], mPeaks[k] - kPeakFall);
  }
}

void EngineInstance::UpdateFrameRate() {
  ++mRateWindowFrames;
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - mRateWindowStart).count();
  // The rate is measured over windows of at least one second: 61 frames in 1016 ms gives 61000 /
  // 1016, which truncates to 60.
  if (elapsed < 1000) return;
  mFramesPerSecond = static_cast<int>(mRateWindowFrames * 1000 / static_cast<uint64_t>(elapsed));
  mRateWindowFrames = 0;
  mRateWindowStart = now;
}

std::wstring EngineInstance::StatusLine() const {
  // The fps part appears only once a full window has counted frames.
  std::wstring status = mHostName + L"  \u00B7  " + ColourSchemeAt(mScheme).name;
  if (mFramesPerSecond > 0) status += L"  \u00B7  " + std::to_wstring(mFramesPerSecond) + L" fps";
  return status;
}

void EngineInstance::PublishProbe() {
  if (mTarget == nullptr) return;
  uintptr_t state = 0;
  if (!mTrack.title.empty()) state |= kProbeStateTrack;
  if (mArt.IsLoaded()) state |= kProbeStateArt;
  if (mFullScreen.Handle() != nullptr) state |= kProbeStateFullScreen;
  if (mInsetsKnown) state |= kProbeStateInsets;
  auto publish = [this](const wchar_t* name, uintptr_t value) {
    // Each value is stored as a HANDLE-sized integer in a property.
    SetPropW(mTarget, name, reinterpret_cast<HANDLE>(value));
  };
  publish(kProbeFrames, static_cast<uintptr_t>(mFrames));
  publish(kProbeSampleRequests, static_cast<uintptr_t>(mSampleRequests));
  publish(kProbeInsets,
          static_cast<uintptr_t>(PackInsets(mInsets.left, mInsets.top, mInsets.right, mInsets.bottom)));
  publish(kProbeState, state);
}

void EngineInstance::ClearProbe(HWND window) {
  // A window that is already destroyed is skipped.
  if (window == nullptr || !IsWindow(window)) return;
  for (const wchar_t* name : {kProbeFrames, kProbeSampleRequests, kProbeInsets, kProbeState}) {
    RemovePropW(window, name);
  }
}

}  // namespace sample_engine
