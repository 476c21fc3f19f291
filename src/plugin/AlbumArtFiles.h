// Album art that the player serves under a URL, read through the system's
// URL monikers and stored in files of our own under the user's temporary
// folder, where the engine can open it. Owns those files: each one lives
// until a later track no longer names it, and the last one goes with this
// object.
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

  AlbumArtFiles() = default;
  AlbumArtFiles(const AlbumArtFiles&) = delete;
  AlbumArtFiles& operator=(const AlbumArtFiles&) = delete;
  ~AlbumArtFiles() override;

  // Reads the whole picture before it is kept: an unreadable, empty or
  // oversized picture, or a temporary folder that takes no file, leaves
  // nothing behind.
  bool CopyToFile(const char16_t* url, UtilStr* path) override;
  // Deletes every file made here except the one at keep (which may be
  // empty or name another file).
  void DeleteAllBut(const UtilStr& keep);
  size_t FileCount() const { return mFiles.size(); }

 private:
  struct OwnedFile {
    std::wstring widePath;
    std::string utf8Path;
  };

  std::vector<OwnedFile> mFiles;
  uint32_t mSerial = 0;
};
