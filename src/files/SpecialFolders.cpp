/*
 * Resolves well-known Windows folders and searches them for an installed product. GetSpecialFolder
 * picks one of three sources by kind: the module file, environment variables for the explicit 64-
 * and 32-bit Program Files, or shell folder ids with one fallback each. It then trims the result
 * for a few kinds. FindMakerFolder appends the maker folder to one of four roots chosen by index,
 * and FindProductFolder walks those indexes in order until a product folder holding its
 * information file turns up.
 */
#include "files/SpecialFolders.h"

#include <shlobj.h>
#include <windows.h>

#include <iterator>

#include "files/ProductInfo.h"
#include "platform/PlatformWin32.h"
#include "runtime/ResultCodes.h"

namespace {

constexpr int kFolderBufferUnits = 2048;
constexpr int kNoFolderId = -1;
constexpr char kMakerFolderName[] = "Brightcurrent";

struct ShellFolderIds {
  int primary;
  int fallback;
};

// The second id is tried only when the first fails, and kNoFolderId means there is no second
// attempt. Kinds that share a pair differ only in what GetSpecialFolder does with the result
// afterwards.
ShellFolderIds ShellIdsForKind(FolderKind kind) {
  switch (kind) {
    case FolderProgramFiles:
      return {CSIDL_PROGRAM_FILES, kNoFolderId};
    case FolderSharedData:
    case FolderAllUsers:
      return {CSIDL_COMMON_APPDATA, CSIDL_WINDOWS};
    case FolderCommonFiles:
      return {CSIDL_PROGRAM_FILES_COMMON, CSIDL_WINDOWS};
    case FolderDesktop:
    case FolderUserProfile:
      return {CSIDL_DESKTOPDIRECTORY, CSIDL_DESKTOP};
    case FolderStartMenuPrograms:
      return {CSIDL_PROGRAMS, kNoFolderId};
    case FolderAppData:
    case FolderAppDataSecondary:
      return {CSIDL_APPDATA, CSIDL_PERSONAL};
    case FolderLocalAppData:
      return {CSIDL_LOCAL_APPDATA, CSIDL_APPDATA};
    case FolderSystemDrive:
    case FolderWindows:
      return {CSIDL_WINDOWS, CSIDL_SYSTEM};
    default:
      return {CSIDL_DESKTOP, kNoFolderId};
  }
}

// A value that does not fit the buffer is treated as absent.
bool ReadEnvironmentFolder(const wchar_t* name, BCFileSpec& destination) {
  wchar_t value[kFolderBufferUnits];
  const DWORD length = GetEnvironmentVariableW(name, value, kFolderBufferUnits);
  // GetEnvironmentVariableW returns 0 for an absent variable. When the buffer is too small, it
  // returns the size needed including the terminator, which is at least kFolderBufferUnits. Both
  // cases are rejected.
  if (length == 0 || length >= DWORD(kFolderBufferUnits)) return false;
  destination.SetWidePath(value, int(length));
  return true;
}

int32_t ResolveShellKind(FolderKind kind, BCFileSpec& destination) {
  const ShellFolderIds ids = ShellIdsForKind(kind);
  wchar_t path[kFolderBufferUnits];
  for (const int folderId : {ids.primary, ids.fallback}) {
    if (folderId < 0) break;
    if (PlatformShellFolder(folderId, path, kFolderBufferUnits)) {
      destination.SetWidePath(path);
      return kOk;
    }
  }
  // destination is left as it was; GetSpecialFolder clears it or falls back.
  return kErrSystem;
}

}  // namespace

int32_t GetSpecialFolder(BCFileSpec& destination, FolderKind kind) {
  if (kind == FolderExecutableFile) return destination.SetToModuleFile(nullptr);

  if (kind == FolderProgramFiles64 || kind == FolderProgramFilesX86) {
    // For the 32-bit folder, ProgramFiles(x86) is tried first, and the plain ProgramFiles variable
    // is used only when the first is absent.
    const bool found = kind == FolderProgramFiles64
                           ? ReadEnvironmentFolder(L"ProgramW6432", destination)
                           : ReadEnvironmentFolder(L"ProgramFiles(x86)", destination) ||
                                 ReadEnvironmentFolder(L"ProgramFiles", destination);
    if (found) return kOk;
    destination.Clear();
    return kErrFolderNotFound;
  }

  if (ResolveShellKind(kind, destination) != kOk) {
    // Shared data falls back to the user profile, which is the parent of the desktop folder.
    if (kind == FolderSharedData) return GetSpecialFolder(destination, FolderUserProfile);
    if (kind == FolderProgramFiles) {
      // A fixed path stands in when the shell lookup fails, so this kind always reports kOk.
      destination.SetPath("C:\\Program Files\\");
      return kOk;
    }
    destination.Clear();
    return kErrSystem;
  }

  if (kind == FolderSystemDrive) {
    UtilStr path;
    destination.GetPath(&path);
    // Only the drive letter of the Windows folder is kept, followed by ":\": "C:\Windows" gives
    // "C:\".
    const char root[] = {path.mText[0], ':', '\\', 0};
    destination.SetPath(root);
  } else if (kind == FolderAllUsers || kind == FolderUserProfile) {
    // These two kinds answer the parent of the shell folder found: common application data for
    // FolderAllUsers and the desktop folder for FolderUserProfile.
    destination.SetToParentOf(destination);
  }
  return kOk;
}

int32_t FindMakerFolder(int32_t index, BCFileSpec& destination) {
  // The 64-bit Program Files comes last: there a 32-bit plug-in on 64-bit
  // Windows finds a product that serves both players. In the 64-bit build it
  // repeats the first root; on 32-bit Windows its variable is absent.
  static constexpr FolderKind kRoots[] = {FolderProgramFiles, FolderCommonFiles, FolderProgramFilesX86,
                                          FolderProgramFiles64};
  // FindProductFolder's loop treats kErrBadArgument as the end of the list.
  if (index < 0 || index >= int32_t(std::size(kRoots))) return kErrBadArgument;
  BCFileSpec root;
  if (const int32_t result = GetSpecialFolder(root, kRoots[index]); result != kOk) return result;
  destination.SetToChild(kMakerFolderName, -1, root);
  // The path is left in destination even when no such folder exists.
  return destination.Exists() == ExistsFolder ? kOk : kErrFolderNotFound;
}

int32_t FindProductFolder(const char* productFolderName, BCFileSpec& destination) {
  if (!productFolderName) return destination.SetToExecutableFolder();
  BCFileSpec maker;
  for (int32_t index = 0;; ++index) {
    const int32_t result = FindMakerFolder(index, maker);
    // Any other failure skips that root, such as a missing maker folder or an absent root
    // variable.
    if (result == kErrBadArgument) break;
    if (result != kOk) continue;
    BCFileSpec product;
    product.SetToChild(productFolderName, -1, maker);
    if (product.Exists() != ExistsFolder) continue;
    BCFileSpec productInfo;
    GetProductInfoPath(product, productInfo);
    // The first root in kRoots order whose product folder holds Resources\engine.txt as a file
    // wins.
    if (productInfo.Exists() == ExistsFile) {
      destination.CopyFrom(product);
      return kOk;
    }
  }
  destination.Clear();
  return kErrFolderNotFound;
}
