// The product as an installation holds it, for tests that let the plug-in
// find and load the engine itself: Brightcurrent\Lumatide with
// Resources\engine.txt naming an engine DLL of the build, under a folder of
// the test's own that the product search reads first ("ProgramFiles(x86)").
#pragma once

#include <windows.h>

#include <string>

#include "HostTestSupport.h"

class InstalledProduct {
 public:
  explicit InstalledProduct(const std::wstring& engineName) {
    const std::wstring maker = mRoot.File(L"Brightcurrent");
    mFolder = maker + L"\\Lumatide";
    CreateDirectoryW(maker.c_str(), nullptr);
    CreateDirectoryW(mFolder.c_str(), nullptr);
    CreateDirectoryW((mFolder + L"\\Resources").c_str(), nullptr);
    if (!CopyFileW((host_test::ProgramFolder() + L"\\" + engineName).c_str(), EnginePath(engineName).c_str(),
                   FALSE))
      return;
    const std::string text = "REVISION = 1\r\nPRODUCT_NAME = \"Lumatide\"\r\nVERSION = 1\r\nLIB = \"" +
                             host_test::ToUtf8(engineName) + "\"\r\n";
    const UniqueFile file(CreateFileW((mFolder + L"\\Resources\\engine.txt").c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) ||
        written != text.size())
      return;
    mInstalled = SetEnvironmentVariableW(L"ProgramFiles(x86)", mRoot.Path().c_str()) != FALSE;
  }
  InstalledProduct(const InstalledProduct&) = delete;
  InstalledProduct& operator=(const InstalledProduct&) = delete;
  ~InstalledProduct() { SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr); }

  bool IsInstalled() const { return mInstalled; }
  std::wstring EnginePath(const std::wstring& engineName) const { return mFolder + L"\\" + engineName; }

 private:
  host_test::ScratchFolder mRoot;
  std::wstring mFolder;
  bool mInstalled = false;
};
