// One album-art copy while its bytes arrive: written under a name of our own
// that is not yet its final one, so no engine ever opens half a picture,
// given its final name once complete, and deleted in every other case.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Win32Resources.h"

class PictureFile {
 public:
  PictureFile() = default;
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile() { Discard(); }

  // A new file in folder (ending with a backslash) under names that no file
  // has yet, so nothing else is overwritten; serial moves past names taken.
  bool Create(const std::wstring& folder, const wchar_t* extension, uint32_t* serial);
  bool Write(const char* bytes, uint32_t count);
  // Closes the file and gives it its final name; false, with the file
  // deleted, when that fails.
  bool Complete();
  // Closes and deletes a file not completed.
  void Discard();

  bool IsOpen() const { return bool(mHandle); }
  const std::wstring& FinalPath() const { return mFinalPath; }

 private:
  UniqueFile mHandle;
  std::wstring mPartialPath;
  std::wstring mFinalPath;
};
