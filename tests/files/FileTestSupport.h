// Fixtures of the Win32 file tests: a temporary folder with real files, an
// environment variable changed for one test, and the process's handle count.
#pragma once

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/ProcessHandleCount.h"
#include "files/BCFileSpec.h"

namespace files_test {

inline std::string PathOf(const BCFileSpec& fileSpec) {
  const UtilStr* path = fileSpec.toString();
  return std::string(path->mText, size_t(path->mLength));
}

inline BCFileSpec SpecOf(const std::filesystem::path& path) {
  BCFileSpec fileSpec;
  fileSpec.SetWidePath(path.wstring().c_str());
  return fileSpec;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder below the system's temporary folder, removed with all its
// contents at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    mPath = std::filesystem::temp_directory_path() /
            ("bcfiles-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(mPath);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }

  const std::filesystem::path& Path() const { return mPath; }
  BCFileSpec FileSpec() const { return SpecOf(mPath); }

 private:
  std::filesystem::path mPath;
};

// Sets (or, with no value, removes) a variable for the test's duration.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::optional<std::wstring>& value) : mName(name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed > 0) {
      std::wstring saved(needed, L'\0');
      const DWORD length = GetEnvironmentVariableW(name, saved.data(), needed);
      saved.resize(length);
      mSaved = saved;
    }
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { SetEnvironmentVariableW(mName.c_str(), mSaved ? mSaved->c_str() : nullptr); }

 private:
  std::wstring mName;
  std::optional<std::wstring> mSaved;
};

using test_support::ProcessHandleCount;

}  // namespace files_test
