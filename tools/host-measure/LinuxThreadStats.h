// The kernel's own counts for each thread of this process, read through
// Wine's drive for the Unix root. Outside Wine the list is empty.
#pragma once

#include <cstdint>
#include <vector>

struct LinuxThreadStats {
  int64_t tid;
  int64_t cpuNanoseconds;
  int64_t voluntarySwitches;
};

std::vector<LinuxThreadStats> SampleLinuxThreads();
// The entry of after for tid, minus its entry in before (zero when absent).
LinuxThreadStats Difference(const std::vector<LinuxThreadStats>& after,
                            const std::vector<LinuxThreadStats>& before, int64_t tid);
