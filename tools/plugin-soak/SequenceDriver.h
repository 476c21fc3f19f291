// Random call sequences from one seed: the player's whole surface on up to
// two objects (SetCore, Create on two panes and null, Destroy, the render
// calls with and without frames, GoFullscreen, window messages with the
// pacing message, media and player events, release) while the test engine
// answers at random (failed creates, refused attaches, odd periods, requests
// from inside Step with odd sizes). The same seed gives the same calls.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "InvariantChecker.h"
#include "PlayerPanes.h"
#include "PluginLibrary.h"
#include "SimCore.h"
#include "SimMedia.h"
#include "TestEngineControl.h"
#include "platform/ComPtr.h"
#include "plugin/WmpEffects.h"

struct SequenceResult {
  long long calls = 0;
  long long engineCalls = 0;
  int32_t instances = 0;
  // The slowest single call (a measure, not a check: a stall short of a hang).
  unsigned long long longestCallMs = 0;
  std::string longestCall;
  std::vector<std::string> failures;
};

class SequenceDriver {
 public:
  SequenceDriver(std::wstring pluginPath, std::wstring enginePath);

  SequenceResult Run(uint64_t seed, int calls);

 private:
  struct Slot {
    ComPtr<IWMPEffects2> effects;
    HWND pane = nullptr;  // the pane its last Create named
    bool coreSet = false;
  };

  static bool RouteMessage(void* context, HWND pane, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result);

  void MakeMediaAndFrame();
  void Step();
  void NewObject(int slot);
  void ReleaseObject(int slot);
  void RenderCall(Slot& slot);
  void WindowMessage(Slot& slot);
  void PlayerAction();
  void EngineAnswers();
  void QueueEngineRequest();
  void ReleaseAll();

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(mRandom); }
  bool Chance(double probability) { return std::bernoulli_distribution(probability)(mRandom); }
  void Note(const std::string& what);

  std::wstring mPluginPath;
  std::wstring mEnginePath;

  // Per run.
  uint64_t mSeed = 0;
  int mIndex = 0;
  int mEveryStepRequests = 0;
  std::string mLastNote;
  std::mt19937_64 mRandom;
  InvariantChecker* mChecker = nullptr;
  PluginLibrary* mPlugin = nullptr;
  TestEngineControl* mEngine = nullptr;
  PlayerPanes* mPanes = nullptr;
  ComPtr<player_sim::SimCore> mCore;
  std::vector<ComPtr<player_sim::SimMedia>> mMedia;
  std::array<Slot, 2> mSlots;
  TimedLevel mFrame{};
};
