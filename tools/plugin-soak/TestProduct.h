// The product installed for the plug-in to find: a folder of its own named
// by ProgramFiles(x86) for this process, holding Brightcurrent\Lumatide with
// the test engine and an engine.txt that names it.
#pragma once

#include <filesystem>

class TestProduct {
 public:
  // engineSource: the test engine DLL to install.
  explicit TestProduct(const std::filesystem::path& engineSource);
  TestProduct(const TestProduct&) = delete;
  TestProduct& operator=(const TestProduct&) = delete;
  ~TestProduct();

  bool Installed() const { return mInstalled; }
  // The installed engine, the path the plug-in loads.
  const std::filesystem::path& EnginePath() const { return mEnginePath; }

 private:
  std::filesystem::path mRoot;
  std::filesystem::path mEnginePath;
  bool mInstalled = false;
};
