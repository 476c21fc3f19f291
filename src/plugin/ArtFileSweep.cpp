#include "plugin/ArtFileSweep.h"

#include <windows.h>

#include "platform/Win32Resources.h"
#include "plugin/ArtFileNames.h"

namespace {

// A process we may not open runs; only an id that names no process, or a
// process that has ended, is gone.
bool ProcessRuns(DWORD processId) {
  const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD exitCode = 0;
  return !GetExitCodeProcess(process.Get(), &exitCode) || exitCode == STILL_ACTIVE;
}

}  // namespace

void SweepArtOfEndedProcesses(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const UniqueFindHandle search(FindFirstFileW((folder + ArtFileNames::kPrefix + L"*").c_str(), &found));
  if (!search) return;
  do {
    DWORD maker = 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !ArtFileNames::Parse(found.cFileName, &maker) || maker == GetCurrentProcessId() || ProcessRuns(maker))
      continue;
    // Removes a link itself, never what it points at.
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search.Get(), &found));
}
