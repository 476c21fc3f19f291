// The test engine loaded and bound by the soak itself, so its answers hold
// before the plug-in loads it and its record outlives the plug-in's own
// unloads. Free() lets a run check that the library then leaves the process.
#pragma once

#include <windows.h>

#include <string>

#include "TestEngineControl.h"
#include "platform/Win32Resources.h"

class PinnedTestEngine {
 public:
  explicit PinnedTestEngine(const std::wstring& path) : mModule(LoadLibraryW(path.c_str())) {
    if (mModule && !mControl.Bind(mModule.Get())) Free();
    if (mModule) mControl.Reset();
  }
  PinnedTestEngine(const PinnedTestEngine&) = delete;
  PinnedTestEngine& operator=(const PinnedTestEngine&) = delete;

  bool Loaded() const { return static_cast<bool>(mModule); }
  TestEngineControl& Control() { return mControl; }
  void Free() { mModule.Reset(); }

 private:
  UniqueModule mModule;
  TestEngineControl mControl;
};
