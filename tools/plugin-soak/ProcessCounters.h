// The process's open handles and private memory, for leak checks that run
// for thousands of cycles.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ProcessCounters {

// Wine answers GetProcessHandleCount with 0, so there the system handle
// table is counted for this process instead.
DWORD HandleCount();

// Committed private bytes: PrivateUsage, or where the system leaves that at
// 0, the committed private regions of the address space.
uint64_t PrivateBytes();

// Bytes in use in the process's heaps: finer than PrivateBytes, which grows
// only by whole pages.
uint64_t HeapBytesInUse();

// Threads of this process, from a system snapshot.
DWORD ThreadCount();

// Waits, up to maxMs, until the thread count has held for a while: threads
// that ended their work (a stopped pacing thread) may still be exiting, and
// each holds its stack and handles until it has.
void WaitForThreadsToSettle(DWORD maxMs);

}  // namespace ProcessCounters
