// The engine host specialised for the media player: it turns the player's
// audio frames into the engine's samples, keeps the track records, knows the
// player's window geometry and toggles the player's full screen. One per
// process, shared by every plug-in object.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/EngineHost.h"
#include "plugin/AlbumArtFiles.h"
#include "plugin/AudioHandoff.h"
#include "plugin/TimedLevel.h"
#include "plugin/TrackRecords.h"

class MediaItem;

class PlayerHost : public EngineHost {
 public:
  explicit PlayerHost(bool mediaCenter);

  // The process's shared host, or null.
  static PlayerHost* Shared();
  // host is not retained; it clears the pointer itself when destroyed.
  static void MakeShared(PlayerHost* host);

  // The engine host's start, then the track records.
  void StartEngine() override;
  // Aborts a picture read still going, then the engine host's stop.
  void StopEngine() override;
  // Starts the engine when needed, clears the audio, attaches, sends the
  // insets and turns pacing on.
  int32_t AttachWindow(HWND window, uint32_t options, int64_t extra) override;
  // 'FSHt': posts the player the Alt+Enter that toggles its full screen.
  int32_t OnFullScreenRequest(bool wanted) override;
  // 'GetS': a negative capacity or a missing destination receives nothing.
  int32_t OnGetSamples(void* request) override;

  // media null forgets the track. Sends 'Trck' to a running engine at once,
  // and 'CArt' at once too unless the picture is still being read: then
  // when the read ends. Deletes the album-art file of the track before once
  // the new art is sent. Aborts a read for another picture.
  void UpdateTrack(MediaItem* media);
  // 'Trck', and 'CArt' unless the album art is pending.
  void SendTrack();
  void SendInsets();
  // Converts the frame while the player plays, else silence. A null frame
  // while playing changes nothing.
  void HandOffAudio(const TimedLevel* frame, bool playing);
  void SilenceAudio();
  void SetChannelCount(int32_t channels) { mAudio.SetChannelCount(channels); }

  int32_t GetCurrentPreset() const { return mCurrentPreset; }
  void SetCurrentPreset(int32_t preset) { mCurrentPreset = preset; }
  const AudioHandoff& GetAudio() const { return mAudio; }
  const TrackRecords& GetTrackRecords() const { return mTrack; }

 protected:
  ~PlayerHost() override;
  // No longer the shared host, then the engine host's final release.
  void OnFinalRelease(int32_t reason) override;

 private:
  void OnPictureReadEnded(const UtilStr& copy);
  void AbortPictureRead();
  void SendCoverArt();

  int32_t mCurrentPreset = 0;
  AudioHandoff mAudio;
  // Before mTrack: the record names one of these files until it goes.
  AlbumArtFiles mArtFiles;
  TrackRecords mTrack;
  char mLanguageName[64] = {};
  LCID mLocaleId = 0;
  LANGID mLanguageId = 0;
  bool mMediaCenter;
};
