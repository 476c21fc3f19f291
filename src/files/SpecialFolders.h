// The well-known Windows folders and the search for the product's
// installation folder below them.
#pragma once

#include <cstdint>

#include "files/BCFileSpec.h"

// Well-known folders for GetSpecialFolder; callers pass the numbers, and any
// other number resolves the desktop.
enum FolderKind : int32_t {
  FolderProgramFiles = 1,
  FolderProgramFiles64 = 2,
  FolderProgramFilesX86 = 3,
  FolderSharedData = 4,
  FolderCommonFiles = 5,
  FolderAllUsers = 6,
  FolderDesktop = 7,
  FolderStartMenuPrograms = 8,
  FolderAppData = 9,
  FolderAppDataSecondary = 10,
  FolderLocalAppData = 11,
  FolderSystemDrive = 12,
  FolderWindows = 13,
  FolderUserProfile = 14,
  FolderExecutableFile = 15,
};

// kOk and the folder's path, or a result code (kErrFolderNotFound for an
// absent environment variable, kErrSystem for an unresolved shell folder).
int32_t GetSpecialFolder(BCFileSpec& destination, FolderKind kind);
// index 0: Program Files, 1: Common Files, 2: 32-bit Program Files, 3: 64-bit
// Program Files ("ProgramW6432"); each followed by the maker folder.
// kErrFolderNotFound when absent, kErrBadArgument for another index.
int32_t FindMakerFolder(int32_t index, BCFileSpec& destination);
// The installed product's folder, recognised by its product information
// file; a null name gives the executable's folder. kOk or kErrFolderNotFound.
int32_t FindProductFolder(const char* productFolderName, BCFileSpec& destination);
