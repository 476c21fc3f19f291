// The player this build of the check speaks for, and the other one.
#pragma once

#include <windows.h>

#if defined(_WIN64)
inline constexpr char kOwnPlayer[] = "64-bit player";
inline constexpr char kOtherPlayer[] = "32-bit player";
inline constexpr char kOtherCheck[] = "LumatideCheck.x86.exe";
inline constexpr char kOwnModuleName[] = "BC_WMP.x64.dll";
inline constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
inline constexpr char kOwnPlayer[] = "32-bit player";
inline constexpr char kOtherPlayer[] = "64-bit player";
inline constexpr char kOtherCheck[] = "LumatideCheck.x64.exe";
inline constexpr char kOwnModuleName[] = "BC_WMP.x86.dll";
inline constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif
