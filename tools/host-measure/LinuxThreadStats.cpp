#include "LinuxThreadStats.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Win32Resources.h"

namespace {

// Wine resolves /proc/self in its server process, so the folder is named by
// this process's Linux id. Windows code under Wine may make a raw Linux system
// call; under Windows it must not, and the list stays empty.
std::wstring TaskFolder() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return {};
  constexpr long kLinuxGetPid = 39;
  long pid = 0;
  asm volatile("syscall" : "=a"(pid) : "a"(kLinuxGetPid) : "rcx", "r11", "memory");
  return L"Z:\\proc\\" + std::to_wstring(pid) + L"\\task\\";
}

// procfs reports a size of 0, so read until the end.
std::string ReadWholeFile(const std::wstring& path) {
  const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

int64_t FieldAfter(const std::string& text, const char* label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? 0 : std::strtoll(text.c_str() + at + std::strlen(label), nullptr, 10);
}

}  // namespace

std::vector<LinuxThreadStats> SampleLinuxThreads() {
  std::vector<LinuxThreadStats> threads;
  static const std::wstring taskFolder = TaskFolder();
  if (taskFolder.empty()) return threads;
  WIN32_FIND_DATAW found;
  const UniqueFindHandle search(FindFirstFileW((taskFolder + L"*").c_str(), &found));
  if (!search) return threads;
  do {
    const int64_t tid = std::wcstoll(found.cFileName, nullptr, 10);
    if (tid <= 0) continue;
    const std::wstring folder = taskFolder + found.cFileName + L"\\";
    LinuxThreadStats stats{tid, 0, 0};
    // schedstat: nanoseconds on a CPU, nanoseconds waiting, time slices.
    stats.cpuNanoseconds = std::strtoll(ReadWholeFile(folder + L"schedstat").c_str(), nullptr, 10);
    stats.voluntarySwitches = FieldAfter(ReadWholeFile(folder + L"status"), "\nvoluntary_ctxt_switches:");
    threads.push_back(stats);
  } while (FindNextFileW(search.Get(), &found));
  return threads;
}

LinuxThreadStats Difference(const std::vector<LinuxThreadStats>& after,
                            const std::vector<LinuxThreadStats>& before, int64_t tid) {
  LinuxThreadStats result{tid, 0, 0};
  for (const LinuxThreadStats& stats : after) {
    if (stats.tid != tid) continue;
    result.cpuNanoseconds += stats.cpuNanoseconds;
    result.voluntarySwitches += stats.voluntarySwitches;
  }
  for (const LinuxThreadStats& stats : before) {
    if (stats.tid != tid) continue;
    result.cpuNanoseconds -= stats.cpuNanoseconds;
    result.voluntarySwitches -= stats.voluntarySwitches;
  }
  return result;
}
