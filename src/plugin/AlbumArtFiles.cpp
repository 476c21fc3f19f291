#include "plugin/AlbumArtFiles.h"

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <utility>

#include "plugin/ArtFileNames.h"
#include "plugin/ArtFileSweep.h"

namespace {

constexpr wchar_t kPictureScheme[] = L"vnd.ms.wmhtml:";

std::wstring TemporaryFolder() {
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const DWORD length = GetTempPathW(needed, folder.data());
  if (length == 0 || length >= needed) return {};
  folder.resize(length);
  return folder;
}

bool IsPlayerPictureUrl(const wchar_t* url) {
  const size_t length = std::size(kPictureScheme) - 1;
  return std::wcslen(url) >= length && _wcsnicmp(url, kPictureScheme, length) == 0;
}

// A file still open elsewhere stays, to be tried again next time.
bool Deleted(const std::wstring& path) {
  return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

AlbumArtFiles::AlbumArtFiles(std::function<void(const UtilStr& copy)> readEnded)
    : mReadEnded(std::move(readEnded)) {}

AlbumArtFiles::~AlbumArtFiles() {
  AbortRead();
  DeleteAllBut(UtilStr());
}

PictureCopier::Copy AlbumArtFiles::CopyToFile(const char16_t* url, UtilStr* path) {
  if (!url || !path) return Copy::kNone;
  const auto* wideUrl = reinterpret_cast<const wchar_t*>(url);
  if (!IsPlayerPictureUrl(wideUrl)) return Copy::kNone;
  // The player announces the same item again and again.
  for (const OwnedFile& file : mFiles) {
    if (file.url == wideUrl && GetFileAttributesW(file.widePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
      path->Assign(file.utf8Path.data(), int(file.utf8Path.size()));
      return Copy::kDone;
    }
  }
  // Starting it again would push its deadline back at every announcement.
  if (Reading() && mReading.url == wideUrl) return Copy::kPending;
  AbortRead();
  if (mFailedUrl == wideUrl) return Copy::kNone;
  mFailedUrl.clear();
  if (!StartRead(wideUrl)) return Copy::kNone;
  if (Reading()) return Copy::kPending;
  if (mEndedAtStart.mLength == 0) return Copy::kNone;
  path->Assign(mEndedAtStart.mText, mEndedAtStart.mLength);
  return Copy::kDone;
}

bool AlbumArtFiles::StartRead(const std::wstring& url) {
  const std::wstring folder = TemporaryFolder();
  if (folder.empty()) return false;
  // Everything that may fail to allocate comes before the read, so its end
  // only moves what is ready.
  mFiles.reserve(mFiles.size() + 1);
  if (!mPartial.Create(folder, ArtFileNames::PictureExtensionOf(url.c_str()), &mSerial)) return false;
  // Once the folder takes our files; our own are never swept.
  if (!mSweptEndedProcesses) {
    mSweptEndedProcesses = true;
    SweepArtOfEndedProcesses(folder);
  }
  UtilStr utf8Path;
  utf8Path.AppendWide(reinterpret_cast<const char16_t*>(mPartial.FinalPath().c_str()));
  if (utf8Path.mLength == 0) {
    mPartial.Discard();
    return false;
  }
  mReading = {url, mPartial.FinalPath(), std::string(utf8Path.mText, size_t(utf8Path.mLength))};

  mStarting = true;
  mEndedAtStart.Clear();
  const bool began = mReader.Start(url.c_str(), kReadDeadlineMilliseconds, kMaxPictureBytes);
  mStarting = false;
  if (!began) AbortRead();
  return began;
}

void AlbumArtFiles::AbortRead() {
  mReader.Abort();
  mPartial.Discard();
  mReading.url.clear();
}

bool AlbumArtFiles::OnPictureBytes(const char* bytes, uint32_t count) {
  return mPartial.Write(bytes, count);
}

void AlbumArtFiles::OnPictureReadEnded(PictureReadEnd end) {
  UtilStr copy;
  if (end == PictureReadEnd::kComplete && mPartial.Complete()) {
    copy.Assign(mReading.utf8Path.data(), int(mReading.utf8Path.size()));
    mFiles.push_back(std::move(mReading));
    mFailedUrl.clear();
  } else {
    mPartial.Discard();
    // A picture that the player could not serve in time is not asked for
    // again until another comes; a file we could not write may be.
    if (end == PictureReadEnd::kFailed || end == PictureReadEnd::kTimedOut) mFailedUrl.swap(mReading.url);
  }
  mReading.url.clear();
  if (mStarting) {
    mEndedAtStart = copy;
  } else if (mReadEnded) {
    mReadEnded(copy);
  }
}

void AlbumArtFiles::DeleteAllBut(const UtilStr& keep) {
  const std::string kept(keep.mText ? keep.mText : "", static_cast<size_t>(keep.mLength));
  std::vector<OwnedFile> left;
  for (OwnedFile& file : mFiles) {
    if (file.utf8Path != kept && Deleted(file.widePath)) continue;
    left.push_back(std::move(file));
  }
  mFiles = std::move(left);
}
