/*
 * Turns a stall or a crash into an immediate printout of recent notes followed by process
 * termination. A background thread checks every 250 ms whether the note serial has moved. If it
 * stays the same for longer than mStallMs, the thread prints the notes and ends the process with
 * code 3. The unhandled-exception filter prints the same notes and ends with code 4. Notes go into
 * a 16-slot ring indexed by serial modulo 16. Each serial is published with release only after its
 * text is written, so the reader sees finished text.
 */
#include "Watchdog.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kNoteCount = 16;
constexpr int kNoteChars = 160;

// Written by the driving thread only; read when the process is about to end.
char gNotes[kNoteCount][kNoteChars];
// Serial 0 means no note yet; the first note gets serial 1 and lands in slot 1.
std::atomic<unsigned> gNoteSerial{0};

}  // namespace

Watchdog::Watchdog(DWORD stallMs) : mStallMs(stallMs) {
  SetUnhandledExceptionFilter(&Watchdog::OnCrash);
  mStop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  mThread.Reset(CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr));
}

// Signals the stop event and waits for the thread, so no hang report can fire once the watchdog is
// gone.
Watchdog::~Watchdog() {
  SetEvent(mStop.Get());
  WaitForSingleObject(mThread.Get(), INFINITE);
}

void Watchdog::Note(const char* format, ...) {
  const unsigned serial = gNoteSerial.load(std::memory_order_relaxed) + 1;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(gNotes[serial % kNoteCount], kNoteChars, format, arguments);
  va_end(arguments);
  gNoteSerial.store(serial, std::memory_order_release);
}

void Watchdog::PrintRecentNotes() {
  const unsigned last = gNoteSerial.load(std::memory_order_acquire);
  // With last = 20, first is 5 and serials 5 to 20 are printed, one per ring slot. With last = 3,
  // serials 1 to 3 are printed. With last = 0, first is 1 and nothing is printed.
  const unsigned first = last >= kNoteCount ? last - kNoteCount + 1 : 1;
  std::printf("last calls, oldest first:\n");
  for (unsigned serial = first; serial <= last; ++serial) std::printf("  %s\n", gNotes[serial % kNoteCount]);
  std::fflush(stdout);
}

DWORD WINAPI Watchdog::Watch(void* context) {
  auto* self = static_cast<Watchdog*>(context);
  unsigned seen = gNoteSerial.load();
  ULONGLONG since = GetTickCount64();
  while (WaitForSingleObject(self->mStop.Get(), 250) == WAIT_TIMEOUT) {
    const unsigned now = gNoteSerial.load();
    if (now != seen) {
      seen = now;
      since = GetTickCount64();
    } else if (GetTickCount64() - since > self->mStallMs) {
      std::printf("HANG: no progress for %lu ms\n", static_cast<unsigned long>(self->mStallMs));
      PrintRecentNotes();
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
  return 0;
}

LONG WINAPI Watchdog::OnCrash(EXCEPTION_POINTERS* exception) {
  std::printf("CRASH: exception 0x%08lX at %p\n",
              static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
              exception->ExceptionRecord->ExceptionAddress);
  PrintRecentNotes();
  TerminateProcess(GetCurrentProcess(), 4);
  return EXCEPTION_EXECUTE_HANDLER;
}
