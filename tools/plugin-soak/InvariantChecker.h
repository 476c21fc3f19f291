// The rules a run keeps whatever the player and the engine do: every engine
// call on the window's thread and naming a live instance (never one that was
// destroyed), documented result codes in both directions, and after the last
// release no instance left. It watches the test engine as its observer.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TestEngineControl.h"

class InvariantChecker {
 public:
  // windowThread: the thread that owns the panes and makes the COM calls.
  explicit InvariantChecker(DWORD windowThread);
  InvariantChecker(const InvariantChecker&) = delete;
  InvariantChecker& operator=(const InvariantChecker&) = delete;

  void Observe(TestEngineControl& engine);
  void StopObserving(TestEngineControl& engine);

  // Names the call being made, for the failure text.
  void SetContext(std::string context);

  void ExpectResult(const char* call, HRESULT result, std::initializer_list<HRESULT> allowed);
  void Expect(bool passed, const std::string& what);

  // Each distinct fault once, with how often it happened and where first.
  std::vector<std::string> Failures();
  // Instances created and not yet destroyed.
  size_t LiveInstances();
  // Function tables handed out and not given back.
  int TablesHeld();
  long long EngineCalls();
  // Instances the engine created so far.
  int32_t InstancesCreated();

 private:
  static void OnEngineCall(void* context, const TestEngineCall* call);
  void Check(const TestEngineCall& call);
  void FailLocked(const std::string& what);
  std::string NotLiveReason(int32_t instanceId) const;

  std::mutex mLock;
  DWORD mWindowThread;
  std::string mContext;
  std::set<int32_t> mLive;
  // The engine hands out ids 1, 2, 3, ...: a lower id that is not live was
  // destroyed. Kept as one number, so a long soak does not grow a set.
  int32_t mHighestId = 0;
  long long mEngineCalls = 0;
  int mTablesHeld = 0;
  struct Fault {
    int count = 0;
    std::string firstContext;
  };
  std::map<std::string, Fault> mFaults;
};
