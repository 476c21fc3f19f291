/*
 * Loads one library file, with the process's current folder set to the file's folder while it
 * loads. When the load fails because the file is missing or built for another processor, it tries
 * again with a name that ends in the build's processor suffix. CurrentFolderSwitch restores the
 * old folder when its scope closes, and LoadWide reports every attempt to the load observer.
 * mLibraryFile and mModule are set together on success and cleared together otherwise.
 */
#include "host/DynamicLibrary.h"

#include <windows.h>

#include <new>
#include <string>

#include "host/LoadAttemptObserver.h"
#include "runtime/ResultCodes.h"
#include "runtime/Trace.h"

namespace {

// Counted in wide characters, for both the folder and the library path.
constexpr int kWidePathCapacity = 1024;
// The sibling of the build's own processor: a product serving both players
// names a base file that neither carries.
#if defined(_WIN64)
constexpr char kRetrySuffix[] = ".x64.dll";
#else
constexpr char kRetrySuffix[] = ".x86.dll";
#endif

// Switches the process's current folder and puts the old one back when it
// goes out of scope, however long the old one was. Without the memory to
// keep the old one it switches nothing.
class CurrentFolderSwitch {
 public:
  explicit CurrentFolderSwitch(const wchar_t* folder) {
    try {
      DWORD size = GetCurrentDirectoryW(0, nullptr);
      // The first call returns the size with its terminator. A call that fits returns a smaller
      // length without the terminator; if it is not smaller, the folder changed in between, and
      // the loop asks again with the new size.
      while (size > 0) {
        mSaved.resize(size);
        const DWORD length = GetCurrentDirectoryW(size, mSaved.data());
        if (length < size) {
          mSaved.resize(length);
          break;
        }
        size = length;  // the folder grew in between: ask again
      }
      // When the query fails, nothing is saved, so the destructor puts back no folder.
      if (size == 0) mSaved.clear();
    } catch (const std::bad_alloc&) {
      mOutOfMemory = true;
      return;
    }
    // An empty folder leaves the current folder as it is.
    if (folder[0] != 0) SetCurrentDirectoryW(folder);
  }
  bool OutOfMemory() const { return mOutOfMemory; }
  CurrentFolderSwitch(const CurrentFolderSwitch&) = delete;
  CurrentFolderSwitch& operator=(const CurrentFolderSwitch&) = delete;
  ~CurrentFolderSwitch() {
    if (!mSaved.empty()) SetCurrentDirectoryW(mSaved.c_str());
  }

 private:
  std::wstring mSaved;
  bool mOutOfMemory = false;
};

HMODULE LoadWide(const BCFileSpec& file, DWORD* error) {
  wchar_t path[kWidePathCapacity];
  // A path that does not fit is reported as too long, and nothing is loaded.
  if (file.GetWidePath(path, kWidePathCapacity) == 0) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    ReportLoadAttempt(file, *error);
    return nullptr;
  }
  HMODULE module = LoadLibraryW(path);
  *error = module ? ERROR_SUCCESS : GetLastError();
  ReportLoadAttempt(file, *error);
  return module;
}

}  // namespace

DynamicLibrary::~DynamicLibrary() {
  Unload();
}

int32_t DynamicLibrary::Load(const BCFileSpec& fileSpec) {
  // Anything loaded earlier is gone first, so a failed load leaves nothing loaded.
  Unload();
  if (fileSpec.IsEmpty()) return kErrBadArgument;
  mLibraryFile.CopyFrom(fileSpec);

  // The folder switch lives only in this block, so the old folder is back before any result is
  // returned.
  HMODULE module;
  {
    BCFileSpec folder;
    folder.SetToParentOf(mLibraryFile);
    wchar_t wideFolder[kWidePathCapacity];
    folder.GetWidePath(wideFolder, kWidePathCapacity);
    CurrentFolderSwitch folderSwitch(wideFolder);
    if (folderSwitch.OutOfMemory()) {
      mLibraryFile = BCFileSpec();
      return kErrOutOfMemory;
    }

    DWORD error;
    module = LoadWide(mLibraryFile, &error);
    // Only a missing module or a wrong format gets the retry; any other error fails at once.
    if (!module && (error == ERROR_BAD_EXE_FORMAT || error == ERROR_MOD_NOT_FOUND)) {
      UtilStr name;
      mLibraryFile.GetName(&name, false);
      name.Append(kRetrySuffix);
      mLibraryFile.SetName(name, false);
      module = LoadWide(mLibraryFile, &error);
    }
  }

  // On failure the file is cleared, so GetLibraryFile is empty.
  if (!module) {
    mLibraryFile = BCFileSpec();
    return kErrEngineUnavailable;
  }
  // mLibraryFile already names the file that loaded, which may be the sibling.
  mModule.Reset(module);
  return kOk;
}

void DynamicLibrary::Unload() {
  if (!mModule) return;
  mModule.Reset();
  mLibraryFile = BCFileSpec();
}

void* DynamicLibrary::GetSymbol(const char* name) const {
  if (!name || !mModule) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(mModule.Get(), name));
}

void DynamicLibrary::Dump() const {
  TracePrintf(kTraceNewline | 1, "DynamicLibrary (0x%X): module = 0x%X, file = '%s'",
              unsigned(uintptr_t(this)), unsigned(uintptr_t(mModule.Get())), mLibraryFile.toString()->mText);
}
