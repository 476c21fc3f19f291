// The extra export of NullEngine.dll: how many Steps ran and when the first
// one since the last reset did, on the QueryPerformanceCounter clock.
#pragma once

#include <cstdint>

struct NullEngineStats {
  int64_t steps;
  int64_t firstStepTicks;  // 0 until a Step ran
};

using NullEngineReadStatsFn = void (*)(NullEngineStats* stats, int32_t reset);
