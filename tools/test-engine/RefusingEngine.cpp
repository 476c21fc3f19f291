// TestEngineRefuses.dll: an engine whose DllMain refuses to load, and counts
// each time it was asked in the process's environment variable
// BC_TEST_ENGINE_LOAD_ATTEMPTS, so a test can see how often the host tried.
#include <windows.h>

#include <cwchar>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"BC_TEST_ENGINE_LOAD_ATTEMPTS", text, 16);
  const long attempts = length > 0 && length < 16 ? std::wcstol(text, nullptr, 10) : 0;
  std::swprintf(text, 16, L"%ld", attempts + 1);
  SetEnvironmentVariableW(L"BC_TEST_ENGINE_LOAD_ATTEMPTS", text);
  return FALSE;
}
