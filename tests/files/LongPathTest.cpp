// The long-path form of real paths against the system's own resolution: a
// prefixed path must name the file that the plain path names, since the
// prefix turns off everything Win32 would otherwise do to the text.
#include <gtest/gtest.h>

#include <string>

#include "FileTestSupport.h"

namespace {

using files_test::TempFolder;
using files_test::WriteBytes;

// The system's reading of text, resolved against the current folder.
std::wstring FullPath(const std::wstring& text) {
  const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(text.c_str(), needed, full.data(), nullptr));
  return full;
}

std::wstring WidePathOf(const std::wstring& text) {
  BCFileSpec fileSpec;
  fileSpec.SetWidePath(text.c_str());
  wchar_t buffer[2048];
  return std::wstring(buffer, size_t(fileSpec.GetWidePath(buffer, 2048)));
}

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

// Restores the current folder at the end of the test.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) : mSaved(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(mSaved); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path mSaved;
};

TEST(LongPath, PrefixedPathsNameWhatTheSystemWouldOpen) {
  TempFolder folder;
  WriteBytes(folder.Path() / "sub" / "name", "x");
  const CurrentFolder current(folder.Path());
  const std::wstring root = folder.Path().wstring();
  const std::wstring inputs[] = {
      root + L"\\sub\\name",
      root + L"\\sub\\name. ",
      root + L"\\sub.\\name. . ",
      root + L"/sub/./name.",
      L"sub\\name",
      L"sub\\name . .",
      L"sub.\\name",
      L".\\sub\\..\\sub\\name...",
      L"\\\\?\\" + root + L"\\sub\\name",
  };
  for (const std::wstring& input : inputs) {
    SCOPED_TRACE(Narrow(input));
    const std::wstring prefixed = WidePathOf(input);
    // The system's resolution of the prefixed input is the input itself.
    const std::wstring plain = input.rfind(L"\\\\?\\", 0) == 0 ? input.substr(4) : input;
    EXPECT_EQ(Narrow(prefixed), Narrow(L"\\\\?\\" + FullPath(plain)));
    EXPECT_NE(GetFileAttributesW(prefixed.c_str()), INVALID_FILE_ATTRIBUTES) << "error " << GetLastError();
    BCFileSpec fileSpec;
    fileSpec.SetWidePath(input.c_str());
    EXPECT_EQ(fileSpec.Exists(), ExistsFile);
  }
}

}  // namespace
