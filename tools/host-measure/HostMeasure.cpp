// Prints what the engine host costs a user of the player, with the
// do-nothing engine; nothing is asserted. Run under Wine for the thread
// figures, which come from the Linux kernel.
//   host-measure [--destroys N]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "LinuxThreadStats.h"
#include "MeasureWindow.h"
#include "NullEngineStats.h"
#include "host/VisualAPI.h"
#include "platform/Win32Resources.h"
#include "plugin/PlayerHost.h"
#include "plugin/TimedLevel.h"
#include "runtime/ResultCodes.h"

namespace {

constexpr int32_t kEnginePeriodMs = 10;
constexpr int32_t kRenderEveryMs = 10;
constexpr DWORD kIdleMs = 3000;
constexpr DWORD kPacingMs = 5000;
constexpr int kWarmStarts = 20;
constexpr double kFramesPerSecondOfInterest = 45.0;

// The player host; keeping audio fresh after every request stands for a
// player that renders faster than the engine draws.
class MeasuredHost : public PlayerHost {
 public:
  MeasuredHost() : PlayerHost(false) {}
  int32_t OnGetSamples(void* request) override {
    const int32_t result = PlayerHost::OnGetSamples(request);
    if (mKeepAudioFresh) SetAudioFresh(true);
    return result;
  }
  bool mKeepAudioFresh = false;

 protected:
  ~MeasuredHost() override = default;
};

double gTicksPerMs = 0;

// The engine's own SetTarget behind one that refuses windows while asked to:
// a re-attach the engine refuses while the pacing thread runs.
EngineSetTargetFn gEngineSetTarget = nullptr;
bool gRefuseWindows = false;

int32_t RefusingSetTarget(int32_t instanceId, void* target, int64_t extra, uint32_t flags) {
  if (gRefuseWindows && target) return kErrNotHandled;
  return gEngineSetTarget(instanceId, target, extra, flags);
}

int64_t Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double MsSince(int64_t start, int64_t end) {
  return double(end - start) / gTicksPerMs;
}

TimedLevel gFrame{};

// Dispatches the thread's messages for ms, with a render call every
// renderEveryMs when that is not 0.
void Pump(MeasuredHost* host, DWORD ms, DWORD renderEveryMs) {
  const ULONGLONG end = GetTickCount64() + ms;
  ULONGLONG nextRender = GetTickCount64();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    if (renderEveryMs != 0 && now >= nextRender) {
      host->HandOffAudio(&gFrame, true);
      nextRender = now + renderEveryMs;
    }
    const ULONGLONG wake = renderEveryMs != 0 ? std::min(end, nextRender) : end;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(wake > now ? wake - now : 0), QS_ALLINPUT);
  }
}

class Measurement {
 public:
  Measurement(MeasuredHost* host, HWND window, NullEngineReadStatsFn readStats)
      : mHost(host), mWindow(window), mReadStats(readStats) {}

  // Attaches as the plug-in does once the restart delay has passed (starting
  // the engine) and answers the ms until the first Step, or -1.
  double AttachUntilFirstStep(int64_t start) {
    ReadStats(true);
    mHost->AttachWindow(mWindow, 0, 0);
    return WaitForFirstStep(start);
  }

  double WaitForFirstStep(int64_t start) {
    const ULONGLONG end = GetTickCount64() + 5000;
    while (GetTickCount64() < end) {
      const NullEngineStats stats = ReadStats(false);
      if (stats.steps > 0) return MsSince(start, stats.firstStepTicks);
      Pump(mHost, 1, 0);
    }
    return -1;
  }

  double WarmFirstFrameMedian() {
    std::vector<double> times;
    for (int i = 0; i < kWarmStarts; ++i) {
      mHost->StopEngine();
      times.push_back(AttachUntilFirstStep(Now()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  // Wake-ups per second and share of a core of the pacing thread while no
  // render call comes.
  void Idle(double* wakeUpsPerSecond, double* coreShare, int* threads) {
    mHost->StopEngine();
    const std::vector<LinuxThreadStats> beforeStart = SampleLinuxThreads();
    AttachUntilFirstStep(Now());
    Pump(mHost, 200, 0);
    const std::vector<LinuxThreadStats> start = SampleLinuxThreads();
    const int64_t begin = Now();
    Pump(mHost, kIdleMs, 0);
    const std::vector<LinuxThreadStats> end = SampleLinuxThreads();
    const double seconds = MsSince(begin, Now()) / 1000.0;
    int64_t switches = 0, cpu = 0;
    *threads = 0;
    for (const LinuxThreadStats& thread : end) {
      if (!IsNew(thread, beforeStart)) continue;
      const LinuxThreadStats delta = Difference(end, start, thread.tid);
      switches += delta.voluntarySwitches;
      cpu += delta.cpuNanoseconds;
      ++*threads;
    }
    *wakeUpsPerSecond = double(switches) / seconds;
    *coreShare = double(cpu) / (seconds * 1e9);
  }

  // Wake-ups per second of the pacing thread, by its own count and by the
  // kernel's, while render calls come every 10 ms but there is no window it
  // may step: the engine refused it at a re-attach, or it died without its
  // WM_DESTROY reaching the host.
  void WakeUpsWithoutAWindowToStep(bool refused, VisualAPI* table, double* counted, double* kernel) {
    mHost->StopEngine();
    VisualAPI refusing = *table;
    gEngineSetTarget = table->SetTarget();
    refusing.entries[VisualAPI::kSetTarget] = reinterpret_cast<void*>(&RefusingSetTarget);
    mHost->SetEngineTable(&refusing);
    const std::vector<LinuxThreadStats> beforeStart = SampleLinuxThreads();
    auto doomed = std::make_unique<MeasureWindow>();
    doomed->Route(mHost);
    const HWND window = refused ? mWindow : doomed->Get();
    mHost->AttachWindow(window, 0, 0);
    WaitForFirstStep(Now());
    if (refused) {
      gRefuseWindows = true;
      mHost->AttachWindow(window, 0, 0);
    } else {
      doomed->Route(nullptr);
      doomed.reset();
    }
    Pump(mHost, 200, kRenderEveryMs);
    const std::vector<LinuxThreadStats> start = SampleLinuxThreads();
    const uint64_t before = mHost->GetPacingWakeUps();
    const int64_t begin = Now();
    Pump(mHost, kIdleMs, kRenderEveryMs);
    const uint64_t after = mHost->GetPacingWakeUps();
    const std::vector<LinuxThreadStats> end = SampleLinuxThreads();
    const double seconds = MsSince(begin, Now()) / 1000.0;
    int64_t switches = 0;
    for (const LinuxThreadStats& thread : end) {
      if (IsNew(thread, beforeStart)) switches += Difference(end, start, thread.tid).voluntarySwitches;
    }
    *counted = double(after - before) / seconds;
    *kernel = double(switches) / seconds;
    gRefuseWindows = false;
    mHost->StopEngine();
    mHost->SetEngineTable(table);
  }

  // The render call that ends a pause of the player, until the Step it
  // brings; the engine runs and has used up its audio.
  double StepAfterPauseMedian() {
    std::vector<double> times;
    for (int i = 0; i < kWarmStarts; ++i) {
      Pump(mHost, 100, 0);
      ReadStats(true);
      const int64_t start = Now();
      mHost->HandOffAudio(&gFrame, true);
      times.push_back(WaitForFirstStep(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  // Frames per second and the process's CPU time per frame while audio is
  // always fresh.
  void Pacing(double* framesPerSecond, double* microsecondsPerFrame, double* pacingThreadMicroseconds) {
    mHost->StopEngine();
    mHost->mKeepAudioFresh = true;
    const std::vector<LinuxThreadStats> beforeStart = SampleLinuxThreads();
    AttachUntilFirstStep(Now());
    Pump(mHost, 300, 0);
    ReadStats(true);
    const std::vector<LinuxThreadStats> start = SampleLinuxThreads();
    const int64_t begin = Now();
    Pump(mHost, kPacingMs, 0);
    const int64_t frames = ReadStats(false).steps;
    const std::vector<LinuxThreadStats> end = SampleLinuxThreads();
    const double seconds = MsSince(begin, Now()) / 1000.0;
    mHost->mKeepAudioFresh = false;
    mHost->StopEngine();
    int64_t cpu = 0, pacingCpu = 0;
    for (const LinuxThreadStats& thread : end) {
      const int64_t used = Difference(end, start, thread.tid).cpuNanoseconds;
      cpu += used;
      if (IsNew(thread, beforeStart)) pacingCpu += used;
    }
    *framesPerSecond = double(frames) / seconds;
    *microsecondsPerFrame = frames > 0 ? double(cpu) / 1000.0 / double(frames) : 0;
    *pacingThreadMicroseconds = frames > 0 ? double(pacingCpu) / 1000.0 / double(frames) : 0;
  }

  // Each Destroy follows a render call of a playing player, as when the user
  // switches visualisations.
  std::vector<double> DestroyLatencies(int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
      mHost->AttachWindow(mWindow, 0, 0);
      Pump(mHost, DWORD(20 + i % 13), kRenderEveryMs);
      mHost->HandOffAudio(&gFrame, true);
      const int64_t start = Now();
      mHost->StopEngine();
      times.push_back(MsSince(start, Now()));
    }
    std::sort(times.begin(), times.end());
    return times;
  }

 private:
  // The pacing thread is the one that the attach started.
  static bool IsNew(const LinuxThreadStats& thread, const std::vector<LinuxThreadStats>& before) {
    return std::none_of(before.begin(), before.end(),
                        [&](const LinuxThreadStats& old) { return old.tid == thread.tid; });
  }

  NullEngineStats ReadStats(bool reset) {
    NullEngineStats stats{};
    mReadStats(&stats, reset ? 1 : 0);
    return stats;
  }

  MeasuredHost* mHost;
  HWND mWindow;
  NullEngineReadStatsFn mReadStats;
};

std::wstring ProgramFolder() {
  wchar_t path[2048];
  const DWORD length = GetModuleFileNameW(nullptr, path, 2048);
  std::wstring folder(path, length);
  return folder.substr(0, folder.rfind(L'\\'));
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int destroys = 1000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], L"--destroys") == 0) destroys = std::max(1, _wtoi(argv[i + 1]));
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  gTicksPerMs = double(frequency.QuadPart) / 1000.0;
  std::fill(&gFrame.waveform[0][0], &gFrame.waveform[0][0] + sizeof(gFrame.waveform), 128);

  MeasureWindow window;
  MeasuredHost* host = new MeasuredHost;
  window.Route(host);

  // Cold: the first load of the engine library in the process counts too.
  const int64_t coldStart = Now();
  UniqueModule engine(LoadLibraryW((ProgramFolder() + L"\\NullEngine.dll").c_str()));
  auto getTable = engine ? Export<GetVisualAPIFn>(engine.Get(), "GetBCVisualAPI") : nullptr;
  auto readStats = engine ? Export<NullEngineReadStatsFn>(engine.Get(), "NullEngine_ReadStats") : nullptr;
  VisualAPI* table = nullptr;
  if (!getTable || !readStats || getTable(kVisualAPIVersion, &table, 0) != 0 || !table) {
    std::fprintf(stderr, "host-measure: NullEngine.dll did not load from the program's folder\n");
    return 1;
  }
  host->SetEngineTable(table);
  Measurement measurement(host, window.Get(), readStats);
  const double cold = measurement.AttachUntilFirstStep(coldStart);
  const double warm = measurement.WarmFirstFrameMedian();

  double wakeUps = 0, idleShare = 0;
  int idleThreads = 0;
  measurement.Idle(&wakeUps, &idleShare, &idleThreads);
  const double afterPause = measurement.StepAfterPauseMedian();
  double goneCounted = 0, goneKernel = 0, refusedCounted = 0, refusedKernel = 0;
  measurement.WakeUpsWithoutAWindowToStep(false, table, &goneCounted, &goneKernel);
  measurement.WakeUpsWithoutAWindowToStep(true, table, &refusedCounted, &refusedKernel);
  double framesPerSecond = 0, microsecondsPerFrame = 0, pacingThreadMicroseconds = 0;
  measurement.Pacing(&framesPerSecond, &microsecondsPerFrame, &pacingThreadMicroseconds);
  const std::vector<double> latencies = measurement.DestroyLatencies(destroys);

  window.Route(nullptr);
  host->Release();
  engine.Reset();

  const double designRate = 1000.0 / (kEnginePeriodMs + EngineHost::kPeriodExtraMs);
  const size_t slow =
      size_t(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 20; }));
  std::printf("| figure | measured | target |\n|---|---|---|\n");
  std::printf("| idle wake-ups of the pacing thread (%d thread) | %.1f /s | 0 |\n", idleThreads, wakeUps);
  std::printf("| idle CPU of the pacing thread | %.3f %% of a core | |\n", 100.0 * idleShare);
  std::printf(
      "| wake-ups of the pacing thread with render calls every %d ms, window gone (counted / kernel) | %.1f "
      "/ "
      "%.1f /s | 0 |\n",
      kRenderEveryMs, goneCounted, goneKernel);
  std::printf(
      "| wake-ups of the pacing thread with render calls every %d ms, window refused (counted / kernel) | "
      "%.1f "
      "/ %.1f /s | 0 |\n",
      kRenderEveryMs, refusedCounted, refusedKernel);
  std::printf(
      "| host cost per frame (%d ms engine; the process's CPU time) | %.1f us = %.3f %% of a core at 45 fps "
      "| "
      "< 1 %% |\n",
      kEnginePeriodMs, microsecondsPerFrame, 100.0 * microsecondsPerFrame * kFramesPerSecondOfInterest / 1e6);
  std::printf("| of which the pacing thread | %.1f us | |\n", pacingThreadMicroseconds);
  std::printf(
      "| Destroy latency, median / 99th percentile / worst of %zu | %.2f / %.2f / %.2f ms (%zu over 20 ms) | "
      "worst < 20 ms |\n",
      latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100],
      latencies.back(), slow);
  std::printf("| first frame cold / warm (median of %d) | %.2f / %.2f ms | |\n", kWarmStarts, cold, warm);
  std::printf("| first Step after a render call that ends a pause (median of %d) | %.2f ms | |\n",
              kWarmStarts, afterPause);
  std::printf("| pacing | %.1f fps of %.1f = %.1f %% | >= 97 %% |\n", framesPerSecond, designRate,
              100.0 * framesPerSecond / designRate);
  return 0;
}
