// Each Step asks the host for samples four times, as a drawing engine does,
// and asks for the next Step in 10 ms; nothing else is done.
#include <windows.h>

#include <atomic>
#include <utility>

#include "NullEngineStats.h"
#include "host/VisualAPI.h"
#include "plugin/SampleRequest.h"

#define NULL_ENGINE_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr int32_t kPeriodMs = 10;
constexpr int kRequestsPerStep = 4;
// Answered by every table entry that MakeTable does not replace.
constexpr int64_t kUnhandled = 55012;

// One instance only: Create always answers id 1 and keeps its callback, and Destroy drops it, so a
// later Step sends no requests yet is still counted.
HostCallback gCallback = nullptr;
void* gContext = nullptr;
// Atomic because NullEngine_ReadStats reads and resets these from the measuring program, possibly
// while Step runs.
std::atomic<int64_t> gSteps{0};
std::atomic<int64_t> gFirstStepTicks{0};
float gWaveform[512];
float gSpectrum[256];

int32_t Create(int32_t* instanceId, int32_t, HostCallback callback, void* context, const char*) {
  gCallback = callback;
  gContext = context;
  *instanceId = 1;
  return 0;
}

void Destroy(int32_t) {
  gCallback = nullptr;
  gContext = nullptr;
}

int32_t SetTarget(int32_t, void*, int64_t, uint32_t) {
  return 0;
}

int32_t Step(int32_t, int32_t, int32_t) {
  if (gCallback) {
    for (int i = 0; i < kRequestsPerStep; ++i) {
      SampleRequest request{};
      // Each request points at the same static buffers, with capacities matching their 512 and 256
      // floats.
      request.mWaveformCapacity = 512;
      request.mWaveform.Set(gWaveform);
      request.mSpectrumCapacity = 256;
      request.mSpectrum.Set(gSpectrum);
      gCallback(gContext, kCodeGetSamples, &request, sizeof(request));
    }
  }
  // fetch_add answers the old count, so only the Step taking it from 0 stamps the time; after a
  // reset the next Step stamps again.
  if (gSteps.fetch_add(1) == 0) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    gFirstStepTicks.store(now.QuadPart);
  }
  return kPeriodMs;
}

int64_t Send(int32_t, uint32_t, void*, int64_t) {
  return 0;
}

int64_t Unused() {
  return kUnhandled;
}

template <int... kEntries>
VisualAPI MakeTable(std::integer_sequence<int, kEntries...>) {
  // The pack expansion fills all kEntryCount slots with Unused; the five lines below then put in
  // the real functions.
  VisualAPI table{{(void(kEntries), reinterpret_cast<void*>(&Unused))...}};
  table.entries[VisualAPI::kCreate] = reinterpret_cast<void*>(&Create);
  table.entries[VisualAPI::kDestroy] = reinterpret_cast<void*>(&Destroy);
  table.entries[VisualAPI::kSetTarget] = reinterpret_cast<void*>(&SetTarget);
  table.entries[VisualAPI::kStep] = reinterpret_cast<void*>(&Step);
  table.entries[VisualAPI::kSend] = reinterpret_cast<void*>(&Send);
  return table;
}

VisualAPI gTable = MakeTable(std::make_integer_sequence<int, VisualAPI::kEntryCount>());

}  // namespace

// Ignores the version and the last argument and always hands out the one static table.
NULL_ENGINE_EXPORT int32_t GetBCVisualAPI(int32_t, VisualAPI** table, int64_t) {
  if (table) *table = &gTable;
  return 0;
}

NULL_ENGINE_EXPORT void ReleaseBCVisualAPI(VisualAPI*) {}

NULL_ENGINE_EXPORT void NullEngine_ReadStats(NullEngineStats* stats, int32_t reset) {
  stats->steps = gSteps.load();
  stats->firstStepTicks = gFirstStepTicks.load();
  // Resetting zeroes both after the read, so the next reading starts from the following Step.
  if (reset) {
    gSteps.store(0);
    gFirstStepTicks.store(0);
  }
}
