// Replaces the program's operator new and delete, so that the tables' and
// the tokenizer's allocations can be made to fail one at a time.
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "text/UtilStr.h"

namespace {

// True only between a FailingAllocation's constructor and destructor; while it is false nothing is
// counted or failed.
std::atomic<bool> gArmed{false};
std::atomic<int64_t> gCount{0};
std::atomic<int64_t> gFailAt{0};
std::atomic<bool> gExhausted{false};
std::atomic<bool> gFailed{false};
// Blocks from operator new not yet deleted; the string allocator counts its own blocks in
// liveBlocks.
std::atomic<int64_t> gLiveNew{0};

// The string allocator's own functions, saved while the failing ones are installed and called
// through by them.
void* (*gStringAllocate)(int64_t) = nullptr;
void* (*gStringReallocate)(void*, int64_t) = nullptr;

// True when this allocation is the one chosen to fail.
bool ChosenToFail() {
  // Every allocation in the program counts while armed, the test framework's included, not only
  // the tables'.
  if (!gArmed.load()) return false;
  const int64_t count = ++gCount;
  const int64_t failAt = gFailAt.load();
  // Example: failAt 3 alone fails only the third counted allocation; with gExhausted, the third
  // and every later one fail.
  if (failAt == 0 || count < failAt || (count > failAt && !gExhausted.load())) return false;
  gFailed = true;
  return true;
}

void* Allocate(size_t size) {
  if (ChosenToFail()) return nullptr;
  // malloc(0) may answer null, which would read as a failure, so a zero-byte request takes one
  // byte.
  void* block = std::malloc(size ? size : 1);
  if (block) ++gLiveNew;
  return block;
}

void Release(void* block) {
  if (!block) return;
  --gLiveNew;
  std::free(block);
}

void* AllocateString(int64_t bytes) {
  // String blocks draw on the same count as operator new, so failAt numbers both kinds together.
  return ChosenToFail() ? nullptr : gStringAllocate(bytes);
}

void* ReallocateString(void* block, int64_t bytes) {
  return ChosenToFail() ? nullptr : gStringReallocate(block, bytes);
}

}  // namespace

FailingAllocation::FailingAllocation(int64_t failAt, bool exhausted) {
  BlockAllocator& strings = DefaultBlockAllocator();
  gStringAllocate = strings.allocate;
  gStringReallocate = strings.reallocate;
  strings.allocate = AllocateString;
  // A null reallocate is left null, so the string allocator offers no path to enlarge a block that
  // it did not offer before.
  if (gStringReallocate) strings.reallocate = ReallocateString;
  gCount = 0;
  gFailed = false;
  gFailAt = failAt;
  gExhausted = exhausted;
  // Armed last, after the counters are reset, so the count starts at 1 with the first new
  // allocation.
  gArmed = true;
}

FailingAllocation::~FailingAllocation() {
  // Disarmed before the saved functions are restored, so nothing is counted in between.
  gArmed = false;
  BlockAllocator& strings = DefaultBlockAllocator();
  strings.allocate = gStringAllocate;
  strings.reallocate = gStringReallocate;
}

int64_t FailingAllocation::Allocations() const {
  return gCount.load();
}

bool FailingAllocation::Failed() const {
  return gFailed.load();
}

int64_t LiveAllocations() {
  return gLiveNew.load() + DefaultBlockAllocator().liveBlocks.load();
}

void* operator new(size_t size) {
  if (void* block = Allocate(size)) return block;
  // The throwing forms turn a failure into std::bad_alloc; the nothrow forms below answer null
  // instead.
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// Every delete form goes through Release, so gLiveNew falls once for each block that Allocate
// counted.
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, size_t) noexcept {
  Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
