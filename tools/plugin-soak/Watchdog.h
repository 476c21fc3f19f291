// Turns a hang or a crash inside the driven plug-in into a prompt failure
// that says where the run was, instead of a test that waits for its time-out
// (or for Wine's debugger).
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/Win32Resources.h"

class Watchdog {
 public:
  // Ends the process with exit code 3 when no Note arrives for stallMs.
  explicit Watchdog(DWORD stallMs);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

  // Records what the run does next; the last few notes are printed on a hang
  // or a crash. printf-style.
  static void Note(const char* format, ...);

 private:
  static DWORD WINAPI Watch(void* context);
  static LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception);
  static void PrintRecentNotes();

  DWORD mStallMs;
  UniqueKernelHandle mStop;
  UniqueKernelHandle mThread;
};
