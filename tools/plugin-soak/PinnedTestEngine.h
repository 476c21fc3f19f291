// The test engine loaded and bound by the soak itself, so its answers hold
// before the plug-in loads it and its record outlives the plug-in's own
// unloads. Free() lets a run check that the library then leaves the process.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "TestEngineControl.h"

class PinnedTestEngine {
 public:
  explicit PinnedTestEngine(const std::wstring& path) : mModule(LoadLibraryW(path.c_str())) {
    if (mModule && !mControl.Bind(mModule)) Free();
    if (mModule) mControl.Reset();
  }
  PinnedTestEngine(const PinnedTestEngine&) = delete;
  PinnedTestEngine& operator=(const PinnedTestEngine&) = delete;
  ~PinnedTestEngine() { Free(); }

  bool Loaded() const { return mModule != nullptr; }
  TestEngineControl& Control() { return mControl; }
  void Free() {
    if (mModule) FreeLibrary(std::exchange(mModule, nullptr));
  }

 private:
  HMODULE mModule;
  TestEngineControl mControl;
};
