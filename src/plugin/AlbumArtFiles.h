// Album art that the player serves under its own picture URLs, read through
// the system's URL monikers on the player's thread and stored in files of
// our own under the user's temporary folder, where the engine can open it.
// Owns those files: each one lives until a later track no longer names it,
// and the last one goes with this object. Files of ours named after a
// process that no longer runs are swept away before the first read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/PictureCopier.h"
#include "plugin/PictureFile.h"
#include "plugin/PictureUrlReader.h"
#include "text/UtilStr.h"

class AlbumArtFiles : public PictureCopier, private PictureReadSink {
 public:
  // Pictures larger than this are refused rather than stored.
  static constexpr uint64_t kMaxPictureBytes = 16 * 1024 * 1024;
  // A read not complete by then ends as a failed one.
  static constexpr uint32_t kReadDeadlineMilliseconds = 2000;

  // readEnded hears each read that ends after CopyToFile answered kPending
  // (and was not aborted): the copy's UTF-8 path, or empty when it failed.
  explicit AlbumArtFiles(std::function<void(const UtilStr& copy)> readEnded = {});
  AlbumArtFiles(const AlbumArtFiles&) = delete;
  AlbumArtFiles& operator=(const AlbumArtFiles&) = delete;
  ~AlbumArtFiles() override;

  // Only "vnd.ms.wmhtml:" URLs are read. kDone for a URL whose copy is
  // kept, and for a read that ended at once; kPending while its read goes
  // on (a read of another URL is aborted first); kNone when the URL's last
  // read failed, or no read can begin. An unreadable, slow, empty or
  // oversized picture, or a folder that takes no file, leaves nothing.
  Copy CopyToFile(const char16_t* url, UtilStr* path) override;
  // Stops a read still going and deletes its partial file; its end is not
  // heard, and its URL may be read again.
  void AbortRead();
  bool Reading() const { return mReader.Reading(); }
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

  bool OnPictureBytes(const char* bytes, uint32_t count) override;
  void OnPictureReadEnded(PictureReadEnd end) override;
  bool StartRead(const std::wstring& url);

  std::function<void(const UtilStr& copy)> mReadEnded;
  std::vector<OwnedFile> mFiles;
  std::wstring mFailedUrl;
  // The read going on, and what its copy will be once complete.
  OwnedFile mReading;
  PictureFile mPartial;
  uint32_t mSerial = 0;
  bool mSweptEndedProcesses = false;
  // A read may end inside its own start; CopyToFile answers for it then.
  bool mStarting = false;
  UtilStr mEndedAtStart;
  // Last: destroyed first, so no read outlives what it writes to.
  PictureUrlReader mReader{*this};
};
