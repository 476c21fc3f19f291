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

}  // namespace ProcessCounters
