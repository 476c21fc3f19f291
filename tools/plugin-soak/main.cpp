// plugin-soak: random call sequences and the lifecycle soak against the real
// BC_WMP.x64.dll (x86: BC_WMP.x86.dll) and the test engine, both from this program's folder.
//
//   plugin-soak sequences [--seeds 1-4,17] [--calls N] [--first-seed S --seconds T]
//   plugin-soak lifecycle [--cycles N] [--seconds T]
//
// Each ends with one summary line; exit code 0 when nothing failed. A seed
// that fails is printed with what went wrong and replays with --seeds.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LifecycleSoak.h"
#include "SequenceDriver.h"
#include "TestProduct.h"
#include "Watchdog.h"

namespace {

// A call that blocks this long is a hang; the plug-in's own waits are shorter.
constexpr DWORD kStallMs = 20000;

// Room for what Wine caches on its own; a leak in every cycle shows as
// hundreds of handles, and a lost block per cycle as tens of KiB of heap
// over 1,000 cycles.
constexpr long long kHandleSlack = 8;
// 1 << 20 allows 1 MiB of private-memory growth over the whole run.
constexpr long long kPrivateSlackBytes = 1 << 20;
// 16 << 10 allows 16 KiB of heap growth.
constexpr long long kHeapSlackBytes = 16 << 10;

// seconds = 0 means no time limit. Otherwise, after any explicit seeds, consecutive seeds from
// firstSeed keep running until that many seconds have passed.
struct Options {
  std::string mode;
  std::vector<uint64_t> seeds;
  uint64_t firstSeed = 1;
  int calls = 3000;
  int cycles = 1000;
  int seconds = 0;
};

// "1-4,17" → 1 2 3 4 17.
bool ParseSeeds(const std::string& text, std::vector<uint64_t>& seeds) {
  // For "1-4,17", the first part "1-4" parses 1, stops at the dash and reads 4, pushing 1 to 4;
  // then "17" pushes 17. Seeds are appended, so a repeated --seeds adds to the list.
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = text.find(',', start);
    const std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t dash = part.find('-');
    char* endFirst = nullptr;
    const uint64_t first = std::strtoull(part.c_str(), &endFirst, 10);
    uint64_t last = first;
    if (dash != std::string::npos) last = std::strtoull(part.c_str() + dash + 1, nullptr, 10);
    // A part is rejected when it has no leading digits, when its range runs backwards, or when the
    // range spans more than a million seeds.
    if (endFirst == part.c_str() || last < first || last - first > 1000000) return false;
    for (uint64_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Empty text yields no seeds and is refused.
  return !seeds.empty();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.mode = argv[1];
  // Options come in name/value pairs, so the loop stops before an unpaired last argument. The argc
  // % 2 check below then rejects that case: for example, "sequences --calls" gives argc 3.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--seeds") {
      if (!ParseSeeds(value, options.seeds)) return false;
    } else if (name == "--first-seed") {
      // strtoull and atoi give 0 for text that is not a number; no error is reported.
      options.firstSeed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (name == "--calls") {
      options.calls = std::atoi(value.c_str());
    } else if (name == "--cycles") {
      options.cycles = std::atoi(value.c_str());
    } else if (name == "--seconds") {
      options.seconds = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  // Only an even argc has the mode plus whole pairs.
  return (argc % 2 == 0) && (options.mode == "sequences" || options.mode == "lifecycle");
}

std::filesystem::path ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

int RunSequences(const Options& options, const std::wstring& plugin, const std::wstring& engine) {
  SequenceDriver driver(plugin, engine);
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG end = start + ULONGLONG(options.seconds) * 1000;
  long long calls = 0;
  SequenceResult slowest;
  uint64_t slowestSeed = 0;
  int seeds = 0;
  int failures = 0;
  // Explicit seeds run first. Then, only when seconds > 0, seeds firstSeed, firstSeed+1, … follow;
  // with one explicit seed, i = 1 maps to firstSeed. The deadline is checked only before a seed
  // starts, so the last seed can run past it.
  for (size_t i = 0;; ++i) {
    uint64_t seed;
    if (i < options.seeds.size()) {
      seed = options.seeds[i];
    } else if (options.seconds > 0 && GetTickCount64() < end) {
      seed = options.firstSeed + (i - options.seeds.size());
    } else {
      break;
    }
    const SequenceResult result = driver.Run(seed, options.calls);
    ++seeds;
    calls += result.calls;
    // >= lets a later seed win a tie. The whole result is kept so the summary can name the slowest
    // call.
    if (result.longestCallMs >= slowest.longestCallMs) {
      slowest = result;
      slowestSeed = seed;
    }
    std::printf("seed %llu: %lld calls, %lld engine calls, %d instances: %s\n",
                static_cast<unsigned long long>(seed), result.calls, result.engineCalls, result.instances,
                result.failures.empty() ? "ok" : "FAILED");
    if (!result.failures.empty()) {
      ++failures;
      for (const std::string& failure : result.failures) std::printf("  %s\n", failure.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("slowest call: %llu ms, seed %llu: %s\n", slowest.longestCallMs,
              static_cast<unsigned long long>(slowestSeed), slowest.longestCall.c_str());
  std::printf("sequences: %d seeds, %lld calls, %d failures (%.0f s)\n", seeds, calls, failures,
              double(GetTickCount64() - start) / 1000.0);
  return failures == 0 ? 0 : 1;
}

int RunLifecycle(const Options& options, const std::wstring& plugin, const std::wstring& engine) {
  LifecycleSoak soak(plugin, engine);
  const ULONGLONG start = GetTickCount64();
  const LifecycleResult result = soak.Run(options.cycles, options.seconds);
  for (const std::string& failure : result.failures) std::printf("FAILED: %s\n", failure.c_str());
  // All three growth measures must stay within their slack for the run to count as flat.
  const bool flat = result.handleGrowth <= kHandleSlack && result.privateGrowth <= kPrivateSlackBytes &&
                    result.heapGrowth <= kHeapSlackBytes;
  if (!flat) std::printf("FAILED: handles or memory grew\n");
  std::printf("lifecycle: %d cycles, handles %+lld, private memory %+lld KiB, heap %+lld bytes (%.0f s)\n",
              result.cycles, result.handleGrowth, result.privateGrowth / 1024, result.heapGrowth,
              double(GetTickCount64() - start) / 1000.0);
  // The run also fails when fewer cycles completed than --cycles asked for.
  return result.failures.empty() && flat && result.cycles >= options.cycles ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: plugin-soak sequences [--seeds 1-4,17] [--calls N] [--first-seed S --seconds T]\n"
                 "       plugin-soak lifecycle [--cycles N] [--seconds T]\n");
    // Exit code 2 marks a usage error; 1 marks a failed run.
    return 2;
  }
  // With neither --seeds nor --seconds, sequences runs seeds 1 to 4.
  if (options.mode == "sequences" && options.seeds.empty() && options.seconds == 0) {
    options.seeds = {1, 2, 3, 4};
  }
  // Started before COM and the product setup, so every later stall or crash is reported with its
  // notes.
  Watchdog watchdog(kStallMs);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::filesystem::path folder = ProgramFolder();
  int status = 1;
  {
    TestProduct product(folder / "TestEngine.dll");
    if (!product.Installed()) {
      std::printf("FAILED: the test product could not be installed\n");
    } else {
#if defined(_WIN64)
      const std::wstring plugin = (folder / "BC_WMP.x64.dll").wstring();
#else
      const std::wstring plugin = (folder / "BC_WMP.x86.dll").wstring();
#endif
      const std::wstring engine = product.EnginePath().wstring();
      status = options.mode == "sequences" ? RunSequences(options, plugin, engine)
                                           : RunLifecycle(options, plugin, engine);
    }
  }
  CoUninitialize();
  return status;
}
