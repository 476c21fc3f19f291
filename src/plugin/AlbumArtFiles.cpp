#include "plugin/AlbumArtFiles.h"

#include <urlmon.h>
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>

#include "platform/Win32Resources.h"
#include "plugin/PictureUrlReader.h"

namespace {

constexpr wchar_t kPictureScheme[] = L"vnd.ms.wmhtml:";
// Files are named kFilePrefix, the making process's id, '-', a serial and
// the extension.
constexpr wchar_t kFilePrefix[] = L"Lumatide Art ";
constexpr wchar_t kDefaultExtension[] = L".jpg";
constexpr size_t kLongestExtension = 4;
// Names already taken by files of our own from an earlier run.
constexpr int kNameAttempts = 32;

std::wstring TemporaryFolder() {
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const DWORD length = GetTempPathW(needed, folder.data());
  if (length == 0 || length >= needed) return {};
  folder.resize(length);
  return folder;
}

// The URL's own extension when it looks like one: an engine may go by the
// name to tell a PNG from a JPEG.
std::wstring ExtensionOf(const wchar_t* url) {
  const wchar_t* end = url + std::wcscspn(url, L"?#");
  const wchar_t* dot = end;
  while (dot > url && dot[-1] != L'.' && dot[-1] != L'/' && dot[-1] != L'\\') --dot;
  if (dot == url || dot[-1] != L'.') return kDefaultExtension;
  const size_t length = static_cast<size_t>(end - dot);
  if (length == 0 || length > kLongestExtension) return kDefaultExtension;
  for (const wchar_t* unit = dot; unit < end; ++unit) {
    if (*unit > 0x7F || !std::iswalnum(*unit)) return kDefaultExtension;
  }
  return std::wstring(dot - 1, end);
}

// A file this object creates; deleted again unless Keep is called.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    mHandle.Reset();
    if (!mKept && !mPath.empty()) DeleteFileW(mPath.c_str());
  }

  // A name of our own that no file has yet, so nothing else is overwritten.
  bool Create(const std::wstring& folder, const std::wstring& extension, uint32_t* serial) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::wstring path = folder + kFilePrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(++*serial) + extension;
      const HANDLE handle =
          CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        mHandle.Reset(handle);
        mPath = path;
        return true;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  bool Write(const void* bytes, ULONG count) {
    DWORD written = 0;
    return WriteFile(mHandle.Get(), bytes, count, &written, nullptr) && written == count;
  }

  // Closes the file and leaves it in place.
  void Keep() {
    mHandle.Reset();
    mKept = true;
  }

  const std::wstring& Path() const { return mPath; }

 private:
  UniqueFile mHandle;
  std::wstring mPath;
  bool mKept = false;
};

bool IsPlayerPictureUrl(const wchar_t* url) {
  const size_t length = std::wcslen(kPictureScheme);
  return std::wcslen(url) >= length && _wcsnicmp(url, kPictureScheme, length) == 0;
}

// The id of the process that made a file of ours, from its name.
bool MakerOf(const wchar_t* name, DWORD* processId) {
  const size_t prefixLength = std::wcslen(kFilePrefix);
  if (std::wcsncmp(name, kFilePrefix, prefixLength) != 0) return false;
  const wchar_t* digits = name + prefixLength;
  const wchar_t* end = digits;
  uint64_t id = 0;
  while (*end >= L'0' && *end <= L'9' && id <= MAXDWORD) id = id * 10 + uint64_t(*end++ - L'0');
  if (end == digits || *end != L'-' || id > MAXDWORD) return false;
  *processId = DWORD(id);
  return true;
}

// A process we may not open runs; only an id that names no process, or a
// process that has ended, is gone.
bool ProcessRuns(DWORD processId) {
  const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD exitCode = 0;
  return !GetExitCodeProcess(process.Get(), &exitCode) || exitCode == STILL_ACTIVE;
}

// A player that was killed never deleted its files.
void DeleteFilesOfEndedProcesses(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const UniqueFindHandle search(FindFirstFileW((folder + kFilePrefix + L"*").c_str(), &found));
  if (!search) return;
  do {
    DWORD maker = 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !MakerOf(found.cFileName, &maker) ||
        maker == GetCurrentProcessId() || ProcessRuns(maker))
      continue;
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search.Get(), &found));
}

// A file still open elsewhere stays, to be tried again next time.
bool Deleted(const std::wstring& path) {
  return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

AlbumArtFiles::~AlbumArtFiles() {
  DeleteAllBut(UtilStr());
}

bool AlbumArtFiles::CopyToFile(const char16_t* url, UtilStr* path) {
  if (!url || !path) return false;
  const auto* wideUrl = reinterpret_cast<const wchar_t*>(url);
  if (!IsPlayerPictureUrl(wideUrl)) return false;
  // The player announces the same item again and again; each read may cost
  // the player's thread its whole wait.
  for (const OwnedFile& file : mFiles) {
    if (file.url == wideUrl && GetFileAttributesW(file.widePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
      path->Assign(file.utf8Path.data(), int(file.utf8Path.size()));
      return true;
    }
  }
  if (mFailedUrl == wideUrl) return false;
  mFailedUrl = wideUrl;

  std::string bytes;
  if (!ReadPictureUrl(wideUrl, kReadWaitMilliseconds, kMaxPictureBytes, &bytes)) return false;
  const std::wstring folder = TemporaryFolder();
  if (folder.empty()) return false;
  if (!mSweptEndedProcesses) {
    mSweptEndedProcesses = true;
    DeleteFilesOfEndedProcesses(folder);
  }
  NewFile file;
  if (!file.Create(folder, ExtensionOf(wideUrl), &mSerial) ||
      !file.Write(bytes.data(), static_cast<ULONG>(bytes.size())))
    return false;

  UtilStr utf8Path;
  utf8Path.AppendWide(reinterpret_cast<const char16_t*>(file.Path().c_str()));
  if (utf8Path.mLength == 0) return false;
  mFiles.push_back(
      {wideUrl, file.Path(), std::string(utf8Path.mText, static_cast<size_t>(utf8Path.mLength))});
  file.Keep();
  mFailedUrl.clear();
  path->Assign(utf8Path.mText, utf8Path.mLength);
  return true;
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
