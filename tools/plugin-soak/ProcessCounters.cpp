/*
 * Reads the process's handle count, committed private bytes, busy heap bytes and thread count,
 * each from a fresh system query, and waits for the thread count to stop changing before a
 * measurement.
 */
#include "ProcessCounters.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "ProcessHandleCount.h"

namespace ProcessCounters {

DWORD HandleCount() {
  return test_support::ProcessHandleCount();
}

uint64_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof(counters)) &&
      counters.PrivateUsage > 0) {
    return counters.PrivateUsage;
  }
  // Fallback: walks the address space region by region from address 0 until VirtualQuery fails,
  // summing committed private regions.
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* address = nullptr; VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
       address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
  }
  return total;
}

uint64_t HeapBytesInUse() {
  // Eight spare slots leave room for heaps created between the two calls; a count larger than the
  // buffer is cut to its size.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 8);
  const DWORD count = GetProcessHeaps(DWORD(heaps.size()), heaps.data());
  heaps.resize(std::min<size_t>(count, heaps.size()));
  uint64_t total = 0;
  for (HANDLE heap : heaps) {
    // A heap that will not lock is skipped rather than walked while it may change.
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return total;
}

DWORD ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

void WaitForThreadsToSettle(DWORD maxMs) {
  constexpr DWORD kStepMs = 20;
  constexpr int kSteadySteps = 10;
  DWORD last = ThreadCount();
  int steady = 0;
  // Ends after ten unchanged samples in a row, at least 200 ms, or once maxMs has passed in 20 ms
  // steps: with maxMs 1000, at most 50 samples.
  for (DWORD waited = 0; waited < maxMs && steady < kSteadySteps; waited += kStepMs) {
    Sleep(kStepMs);
    const DWORD now = ThreadCount();
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
}

}  // namespace ProcessCounters
