/*
 * Runs the engine host for the player and keeps the process's one shared host pointer. It feeds
 * the player's audio frames and track changes to the engine, and drives album-art reads through
 * mArtFiles, whose end callback comes back into OnPictureReadEnded. Records go out only while the
 * engine runs, and cover art only once its read is over. After each settled art choice, every art
 * file but the current one is deleted.
 */
#include "plugin/PlayerHost.h"

#include "plugin/FileProbe.h"
#include "plugin/InsetsCalculator.h"
#include "plugin/PlayerWindows.h"
#include "plugin/SampleRequest.h"
#include "runtime/ResultCodes.h"

namespace {

class SystemFileProbe : public FileProbe {
 public:
  FileExistence Exists(const BCFileSpec& fileSpec) override { return fileSpec.Exists(); }
};

SystemFileProbe gSystemFileProbe;
PlayerHost* gSharedHost = nullptr;

}  // namespace

PlayerHost::PlayerHost(bool mediaCenter)
    : mArtFiles([this](const UtilStr& copy) { OnPictureReadEnded(copy); }), mMediaCenter(mediaCenter) {
  mLocaleId = GetSystemDefaultLCID();
  // Passes one byte less than the buffer, so the zero-initialised last byte keeps a cut-short name
  // terminated.
  GetLocaleInfoA(mLocaleId, LOCALE_SENGLANGUAGE, mLanguageName, sizeof(mLanguageName) - 1);
  mLanguageId = LANGIDFROMLCID(mLocaleId);
  SetUsePacingThread(true);
  SetTrackClientRect(true);
  // Starts from the empty track, so the records are valid before any media arrives.
  UpdateTrack(nullptr);
}

PlayerHost::~PlayerHost() {
  // Clears the pointer if final release has not already done so, so Shared never hands out a
  // destroyed host.
  if (gSharedHost == this) gSharedHost = nullptr;
}

void PlayerHost::OnFinalRelease(int32_t reason) {
  // Before the engine stops: an object created while it stops takes a new
  // host, never a share of this one.
  if (gSharedHost == this) gSharedHost = nullptr;
  AbortPictureRead();
  EngineHost::OnFinalRelease(reason);
}

PlayerHost* PlayerHost::Shared() {
  return gSharedHost;
}

void PlayerHost::MakeShared(PlayerHost* host) {
  gSharedHost = host;
}

void PlayerHost::StartEngine() {
  EngineHost::StartEngine();
  SendTrack();
}

void PlayerHost::StopEngine() {
  AbortPictureRead();
  EngineHost::StopEngine();
}

int32_t PlayerHost::AttachWindow(HWND window, uint32_t options, int64_t extra) {
  // A null window never starts the engine. Audio is silenced before the attach, so the engine
  // begins from silent samples.
  if (!IsEngineRunning() && window) StartEngine();
  SilenceAudio();
  const int32_t result = EngineHost::AttachWindow(window, options, extra);
  // Sent whatever the attach returned; SendInsets itself skips a stopped engine.
  SendInsets();
  if (result == kOk && GetWindow()) SetPacingActive(true);
  return result;
}

int32_t PlayerHost::OnFullScreenRequest(bool wanted) {
  // Alt+Enter only toggles, so posting it when the state already matches would flip full screen
  // the wrong way.
  if (wanted == IsEngineFullScreen()) return kOk;
  return PlayerWindows::ToggleFullScreen();
}

int32_t PlayerHost::OnGetSamples(void* request) {
  if (!request) return kErrBadArgument;
  // The audio is marked fresh only when ServeSamples reports so.
  SetAudioFresh(mAudio.ServeSamples(*static_cast<SampleRequest*>(request)));
  return kOk;
}

void PlayerHost::UpdateTrack(MediaItem* media) {
  mTrack.Update(media, gSystemFileProbe, mArtFiles);
  // While the picture is still read, only 'Trck' goes out and the old files stay.
  // OnPictureReadEnded later sends 'CArt' and deletes them.
  if (mTrack.ArtPending()) {
    SendTrack();
    return;
  }
  // A read for the track before would otherwise end into this one.
  mArtFiles.AbortRead();
  SendTrack();
  mArtFiles.DeleteAllBut(mTrack.AlbumArtPath());
}

void PlayerHost::OnPictureReadEnded(const UtilStr& copy) {
  mTrack.FinishPictureRead(copy);
  SendCoverArt();
  mArtFiles.DeleteAllBut(mTrack.AlbumArtPath());
}

// The folder's picture stands in until the next track update reads again.
void PlayerHost::AbortPictureRead() {
  // Aborted before the record is settled, so no late end of this read can settle it a second time.
  mArtFiles.AbortRead();
  // Nothing to settle when no read was pending.
  if (!mTrack.ArtPending()) return;
  mTrack.FinishPictureRead(UtilStr());
  mArtFiles.DeleteAllBut(mTrack.AlbumArtPath());
}

void PlayerHost::SendTrack() {
  if (!IsEngineRunning()) return;
  // The engine call takes a non-const pointer, hence the cast on the record.
  SendToEngine(kCodeTrack, const_cast<TrackRecord*>(&mTrack.Track()), 0);
  if (!mTrack.ArtPending()) SendCoverArt();
}

void PlayerHost::SendCoverArt() {
  if (!IsEngineRunning()) return;
  SendToEngine(kCodeCoverArt, const_cast<CoverArtRecord*>(&mTrack.CoverArt()), 0);
}

void PlayerHost::SendInsets() {
  // Without an engine nothing would receive them; skip the window walk.
  if (!IsEngineRunning()) return;
  InsetsRecord insets;
  if (PlayerWindows::ComputeInsets(GetWindow(), mMediaCenter, &insets)) SendToEngine(kCodeInsets, &insets, 0);
}

void PlayerHost::HandOffAudio(const TimedLevel* frame, bool playing) {
  if (!playing) {
    SilenceAudio();
    return;
  }
  if (!frame) return;
  mAudio.Convert(*frame);
  SetAudioFresh(true);
}

void PlayerHost::SilenceAudio() {
  // Marked fresh so that the silence itself is what the engine receives next.
  mAudio.Silence();
  SetAudioFresh(true);
}
