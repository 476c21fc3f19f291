/*
 * Keeps the module's lock count in one atomic; Release decrements only while the count is
 * positive.
 */
#include "runtime/ModuleLock.h"

#include <atomic>

namespace {
std::atomic<int32_t> gCount{0};
}

void ModuleLock::Acquire() {
  gCount.fetch_add(1);
}

void ModuleLock::Release() {
  int32_t count = gCount.load();
  while (count > 0 && !gCount.compare_exchange_weak(count, count - 1)) {
  }
}

int32_t ModuleLock::Count() {
  return gCount.load();
}
