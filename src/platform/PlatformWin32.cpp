#include "platform/PlatformWin32.h"

#include <shlobj.h>
#include <windows.h>
// mmsystem.h builds on the definitions of windows.h.
#include <mmsystem.h>

#include <cwchar>
#include <memory>
#include <new>

#include "platform/Platform.h"
#include "platform/Win32Resources.h"

uint32_t PlatformTickMilliseconds() {
  return timeGetTime();
}

int64_t PlatformSystemTime() {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  return int64_t(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

uint32_t PlatformProcessId() {
  return GetCurrentProcessId();
}

bool PlatformCurrentTime(bool local, std::tm* destination) {
  const std::time_t now = std::time(nullptr);
  return (local ? localtime_s(destination, &now) : gmtime_s(destination, &now)) == 0;
}

uint32_t PlatformMinimumTimerPeriod() {
  TIMECAPS caps;
  return timeGetDevCaps(&caps, sizeof(caps)) == MMSYSERR_NOERROR ? caps.wPeriodMin : 0;
}

bool PlatformBeginTimerPeriod(uint32_t milliseconds) {
  return timeBeginPeriod(milliseconds) == TIMERR_NOERROR;
}

void PlatformEndTimerPeriod(uint32_t milliseconds) {
  timeEndPeriod(milliseconds);
}

namespace {

constexpr int kFolderBufferUnits = 2048;

// UTF-8 of length units into destination, zero-terminated; false (and an
// empty text) when it does not fit.
bool CopyAsUtf8(const wchar_t* wide, int length, char* destination, int size) {
  // A zero output size would make the call measure instead of convert.
  if (size < 2) {
    destination[0] = 0;
    return false;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, destination, size - 1, nullptr, nullptr);
  if (bytes <= 0) {
    destination[0] = 0;
    return false;
  }
  destination[bytes] = 0;
  return true;
}

using GetFolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// GetKeyState's high bit (the key is down) survives the sign extension; the
// toggle bit 0x0001 does not count.
bool KeyHeld(int key) {
  return (int32_t(GetKeyState(key)) & 0x00FE) != 0;
}

}  // namespace

bool PlatformTraceChordHeld() {
  return KeyHeld(VK_SHIFT) && (KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU));
}

bool PlatformShellFolder(int folderId, wchar_t* destination, int capacity) {
  if (!destination || capacity < MAX_PATH) return false;
  // The shell may report success for a folder it cannot name; an empty text is no folder.
  destination[0] = 0;
  if (const HMODULE shell = GetModuleHandleW(L"shell32.dll")) {
    const auto getFolderPath = reinterpret_cast<GetFolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    if (getFolderPath && SUCCEEDED(getFolderPath(nullptr, folderId, nullptr, 0, destination)) &&
        destination[0] != 0)
      return true;
  }
  UniqueCoTaskMemory<ITEMIDLIST> list;
  if (SHGetSpecialFolderLocation(nullptr, folderId, list.Put()) != S_OK) return false;
  destination[0] = 0;
  return SHGetPathFromIDListW(list.Get(), destination) && destination[0] != 0;
}

bool PlatformDesktopFolder(char* destination, int size) {
  if (!destination || size <= 0) return false;
  destination[0] = 0;
  wchar_t wide[kFolderBufferUnits];
  if (!PlatformShellFolder(CSIDL_DESKTOPDIRECTORY, wide, kFolderBufferUnits) &&
      !PlatformShellFolder(CSIDL_DESKTOP, wide, kFolderBufferUnits))
    return false;
  int length = int(std::wcslen(wide));
  while (length > 3 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/')) --length;
  return CopyAsUtf8(wide, length, destination, size);
}

bool PlatformCurrentFolder(char* destination, int size) {
  if (!destination || size <= 0) return false;
  destination[0] = 0;
  constexpr DWORD kUnits = 2048;
  wchar_t wide[kUnits];
  const DWORD length = GetCurrentDirectoryW(kUnits, wide);
  if (length == 0 || length >= kUnits) return false;
  return CopyAsUtf8(wide, int(length), destination, size);
}

std::FILE* PlatformOpenForAppend(const char* path) {
  // The C runtime would read a narrow path in the ANSI code page; the path is UTF-8.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  std::unique_ptr<wchar_t[]> widePath(new (std::nothrow) wchar_t[units]);
  if (!widePath ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath.get(), units) != units)
    return nullptr;
  return _wfopen(widePath.get(), L"a+");
}
