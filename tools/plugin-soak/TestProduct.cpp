/*
 * Installs a throwaway copy of the test engine under a per-process temporary folder and points
 * ProgramFiles(x86) at that folder for this process only. The destructor clears the variable and
 * deletes the folder again. Any filesystem error returns early, which leaves Installed() false.
 */
#include "TestProduct.h"

#include <windows.h>

#include <fstream>
#include <string>
#include <system_error>

TestProduct::TestProduct(const std::filesystem::path& engineSource) {
  std::error_code error;
  mRoot = std::filesystem::temp_directory_path(error) /
          ("plugin-soak-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
  // The process id and the tick count in the root name keep two runs from sharing a folder.
  const std::filesystem::path product = mRoot / "Brightcurrent" / "Lumatide";
  std::filesystem::create_directories(product / "Resources", error);
  if (error) return;
  mEnginePath = product / engineSource.filename();
  std::filesystem::copy_file(engineSource, mEnginePath, error);
  if (error) return;
  // engine.txt names the copied DLL by its file name only.
  std::ofstream(product / "Resources" / "engine.txt")
      << "REVISION = 1\nPRODUCT_NAME = \"Lumatide\"\nVERSION = 1\nVERSION_STR = \"1.0.0\"\nLIB = \""
      << engineSource.filename().string() << "\"\n";
  // Searched before ProgramFiles, so the prefix's own installation stays out.
  mInstalled = SetEnvironmentVariableW(L"ProgramFiles(x86)", mRoot.wstring().c_str()) != FALSE;
}

TestProduct::~TestProduct() {
  SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
  std::error_code error;
  std::filesystem::remove_all(mRoot, error);
}
