// Makes one chosen allocation fail: every operator new and every string
// block of the test program is counted while a FailingAllocation is alive.
#pragma once

#include <cstdint>

class FailingAllocation {
 public:
  // failAt: the 1-based allocation that fails; 0 lets all of them succeed.
  // With exhausted, every later one fails too, as when memory runs out.
  explicit FailingAllocation(int64_t failAt, bool exhausted = false);
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  int64_t Allocations() const;
  bool Failed() const;
};

// Blocks from operator new and string blocks not yet given back.
int64_t LiveAllocations();
