// The plug-in's whole life, over and over in one process: create → SetCore →
// Create → render until attached → pacing message → new media → Destroy →
// SetCore(NULL) → release. Handles and private memory are measured after a
// warm-up and at the end. The soak holds the engine library itself: under
// Wine every reload of a statically linked DLL costs memory of its own, which
// would hide the plug-in's figures; the plug-in still loads and frees it in
// every cycle, and once the soak lets go the library must leave the process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct LifecycleResult {
  int cycles = 0;
  long long handleGrowth = 0;
  long long privateGrowth = 0;  // bytes
  long long heapGrowth = 0;     // bytes
  std::vector<std::string> failures;
};

class LifecycleSoak {
 public:
  LifecycleSoak(std::wstring pluginPath, std::wstring enginePath);

  // At least cycles cycles, and more until seconds have passed.
  LifecycleResult Run(int cycles, int seconds);

 private:
  std::wstring mPluginPath;
  std::wstring mEnginePath;
};
