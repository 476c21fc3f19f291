/*
 * Converts text between UTF-8 and UTF-16 with the system converters and gives a plug-in path as
 * UTF-8. It writes report text to a real console or to redirected output. WaitForKeyIfOwnConsole
 * uses the console's process list to tell a console opened just for the check from one shared with
 * a shell.
 */
#include "check/ConsoleText.h"

#include <windows.h>

#include <cstdio>

#include "files/BCFileSpec.h"

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call, with no buffer, only measures the result; the second fills a string of exactly
  // that size.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                      nullptr);
  return result;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string PathText(const BCFileSpec& path) {
  const UtilStr* text = path.toString();
  return std::string(text->mText, static_cast<size_t>(text->mLength));
}

void WriteConsoleText(const std::string& text) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file, which sends the text down the byte path below
  // instead.
  if (output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode)) {
    const std::wstring wide = Widen(text);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WaitForKeyIfOwnConsole() {
  DWORD processes[2];
  // A result other than one, as when a command prompt also holds the console, means there is no
  // need to wait.
  if (GetConsoleProcessList(processes, 2) != 1) return;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  WriteConsoleText("\nPress a key to close this window.");
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}
