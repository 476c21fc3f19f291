/*
 * Creates, writes, completes or discards one album-art file in a given folder. Create finds a
 * final name that no file has and opens the matching partial name exclusively. Write appends
 * through the handle, Complete closes and renames partial to final, and Discard deletes any
 * partial file left.
 */
#include "plugin/PictureFile.h"

#include <windows.h>

#include "plugin/ArtFileNames.h"

namespace {

// Names already taken by files of our own from an earlier run.
constexpr int kNameAttempts = 32;

bool NameIsFree(const std::wstring& path) {
  // Only a definite "not found" counts as free; access errors and other failures make the name
  // count as taken.
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool PictureFile::Create(const std::wstring& folder, const wchar_t* extension, uint32_t* serial) {
  Discard();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    ++*serial;
    std::wstring partial =
        folder + ArtFileNames::Compose(GetCurrentProcessId(), *serial, ArtFileNames::kPartialExtension);
    std::wstring final = folder + ArtFileNames::Compose(GetCurrentProcessId(), *serial, extension);
    // Checked first because the final rename calls MoveFileExW without MOVEFILE_REPLACE_EXISTING,
    // so an existing file would make it fail.
    if (!NameIsFree(final)) continue;
    const HANDLE handle =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      mHandle.Reset(handle);
      mPartialPath.swap(partial);
      mFinalPath.swap(final);
      return true;
    }
    // An existing partial file moves on to the next serial; any other error ends the attempt at
    // once.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool PictureFile::Write(const char* bytes, uint32_t count) {
  DWORD written = 0;
  return mHandle && WriteFile(mHandle.Get(), bytes, count, &written, nullptr) && written == count;
}

bool PictureFile::Complete() {
  if (!mHandle) return false;
  mHandle.Reset();
  if (!MoveFileExW(mPartialPath.c_str(), mFinalPath.c_str(), 0)) {
    Discard();
    return false;
  }
  mPartialPath.clear();
  return true;
}

void PictureFile::Discard() {
  mHandle.Reset();
  if (!mPartialPath.empty()) DeleteFileW(mPartialPath.c_str());
  mPartialPath.clear();
}
