// The Win32-only part of the platform seam, for the Windows code above it.
#pragma once

// The folder the shell knows by a CSIDL value, zero-terminated; asks
// SHGetFolderPathW first, then the shell's item list. False when neither
// names it or capacity is under MAX_PATH.
bool PlatformShellFolder(int folderId, wchar_t* destination, int capacity);
