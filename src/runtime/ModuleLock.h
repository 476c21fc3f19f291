// The count of work that keeps this module in use: live COM objects, class factory locks, a stop
// in progress, a pacing thread that has not left the module. DllCanUnloadNow answers S_FALSE while
// any is held, so the player's idle unloading never unmaps code that still runs.
#pragma once

#include <cstdint>

namespace ModuleLock {
void Acquire();
// Never drops below 0, whatever a client does.
void Release();
int32_t Count();
}  // namespace ModuleLock

// One lock for the life of its owner.
class ModuleLockHold {
 public:
  ModuleLockHold() { ModuleLock::Acquire(); }
  ModuleLockHold(const ModuleLockHold&) : ModuleLockHold() {}
  // Each hold keeps its own lock: there is nothing to assign.
  ModuleLockHold& operator=(const ModuleLockHold&) = default;
  ~ModuleLockHold() { ModuleLock::Release(); }
};
