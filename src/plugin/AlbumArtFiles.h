// Album art that the player serves under its own picture URLs, read through
// the system's URL monikers and stored in files of our own under the user's
// temporary folder, where the engine can open it. Owns those files: each one
// lives until a later track no longer names it, and the last one goes with
// this object. Files named after a process that no longer runs are swept
// away before the first file of this object is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/PictureCopier.h"
#include "text/UtilStr.h"

class AlbumArtFiles : public PictureCopier {
 public:
  // Pictures larger than this are refused rather than stored.
  static constexpr uint64_t kMaxPictureBytes = 16 * 1024 * 1024;
  // The longest the player's thread waits for a picture.
  static constexpr uint32_t kReadWaitMilliseconds = 2000;

  AlbumArtFiles() = default;
  AlbumArtFiles(const AlbumArtFiles&) = delete;
  AlbumArtFiles& operator=(const AlbumArtFiles&) = delete;
  ~AlbumArtFiles() override;

  // Reads the whole picture before anything is stored: an unreadable, slow,
  // empty or oversized picture, or a temporary folder that takes no file,
  // leaves nothing behind. Only "vnd.ms.wmhtml:" URLs are read. A URL asked
  // for again is not read again while its file is kept, nor after its last
  // read failed.
  bool CopyToFile(const char16_t* url, UtilStr* path) override;
  // Deletes every file made here except the one at keep (which may be
  // empty or name another file).
  void DeleteAllBut(const UtilStr& keep);
  size_t FileCount() const { return mFiles.size(); }

 private:
  struct OwnedFile {
    std::wstring url;
    std::wstring widePath;
    std::string utf8Path;
  };

  std::vector<OwnedFile> mFiles;
  std::wstring mFailedUrl;
  uint32_t mSerial = 0;
  bool mSweptEndedProcesses = false;
};
