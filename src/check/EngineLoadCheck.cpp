/*
 * Runs the plug-in's engine loader once while an observer logs every LoadLibraryW attempt, then
 * reports each attempt and turns the loader's result into a verdict. A successful load is unloaded
 * again at once. When exports are missing, the library is loaded a second time only to ask which
 * export is absent. Explain adds what the file on disk is to the system's error text.
 */
#include "check/EngineLoadCheck.h"

#include <string>
#include <vector>

#include "check/CheckReport.h"
#include "check/ConsoleText.h"
#include "check/ErrorText.h"
#include "check/ModuleFile.h"
#include "check/PlayerBitness.h"
#include "host/DynamicLibrary.h"
#include "host/EngineLibrary.h"
#include "host/LoadAttemptObserver.h"
#include "host/VisualAPI.h"
#include "runtime/ResultCodes.h"

namespace {

struct LoadAttempt {
  BCFileSpec file;
  uint32_t error;
};

class AttemptLog : public LoadAttemptObserver {
 public:
  // Attempts are kept in the order the loader makes them; the failure reason below quotes the
  // first one.
  void OnLoadAttempt(const BCFileSpec& file, uint32_t error) override { mAttempts.push_back({file, error}); }
  const std::vector<LoadAttempt>& Attempts() const { return mAttempts; }

 private:
  std::vector<LoadAttempt> mAttempts;
};

// The system's error, sharpened by what the file is.
std::string Explain(const LoadAttempt& attempt) {
  if (attempt.error == 0) return "loaded";
  std::string text = SystemErrorText(attempt.error);
  const std::wstring path = Widen(PathText(attempt.file));
  switch (attempt.error) {
    case ERROR_MOD_NOT_FOUND:
      // Not-found comes both for a missing file and for a missing dependency, so the file's
      // presence tells the two apart.
      text += attempt.file.Exists() == ExistsFile ? " (the file is there: a DLL it needs is missing)"
                                                  : " (no such file)";
      break;
    case ERROR_BAD_EXE_FORMAT: {
      const ModuleMachine machine = ReadModuleMachine(path);
      // An x86 or x64 file that gives this error is named as belonging to the other player.
      if (machine == ModuleMachine::kX86 || machine == ModuleMachine::kX64) {
        text += std::string(" (the file is ") + MachineName(machine) + ", for the " + kOtherPlayer + ")";
      } else {
        text += std::string(" (the file is ") + MachineName(machine) + ")";
      }
      break;
    }
    default:
      break;
  }
  return text;
}

// Which export is missing, read from the library loaded once more.
void ReportExports(CheckReport& report, const BCFileSpec& loaded) {
  DynamicLibrary library;
  if (library.Load(loaded) != kOk) return;
  for (const char* name : {kGetVisualAPIExport, kReleaseVisualAPIExport}) {
    report.Line(name, library.GetSymbol(name) ? "exported" : "not exported");
  }
}

constexpr char kEngineRemedy[] =
    "reinstall the Lumatide product, whose engine library belongs to this player.";

}  // namespace

void CheckEngineLoad(CheckReport& report, const char* productName) {
  AttemptLog log;
  EngineLibrary engine;
  report.Line("the plug-in's engine loader",
              "loading (an engine that crashes here would crash the player too)");
  int32_t result;
  {
    ScopedLoadAttemptObserver watch(log);
    result = engine.LoadEngineByName(productName, nullptr);
  }
  const LoadAttempt* loaded = nullptr;
  for (const LoadAttempt& attempt : log.Attempts()) {
    report.Line("LoadLibraryW " + PathText(attempt.file), Explain(attempt));
    // If more than one attempt succeeded, loaded ends at the last of them.
    if (attempt.error == 0) loaded = &attempt;
  }

  // kOk is reported as both exports present and a full table without looking at the library again,
  // then it is unloaded so nothing stays loaded.
  if (result == kOk) {
    report.Line(kGetVisualAPIExport, "exported; gave a table with every entry the plug-in calls");
    report.Line(kReleaseVisualAPIExport, "exported");
    engine.UnloadEngine();
    report.Line("unloading", "table given back, library freed");
    return;
  }
  // No attempt succeeded. With an empty log the loader stopped before trying any file, so its
  // result code is the only clue; otherwise the first attempt's error is quoted.
  if (!loaded) {
    if (log.Attempts().empty())
      report.Line("the plug-in's engine loader", "stopped: " + ResultCodeText(result));
    const std::string reason =
        log.Attempts().empty()
            ? "the engine library was not loaded: " + ResultCodeText(result)
            : "the library engine.txt names does not load (" + Explain(log.Attempts().front()) + ")";
    report.Stop(Verdict::kBlackPane, reason, kEngineRemedy);
    return;
  }
  // Only kErrExportsMissing and kErrNoTable have their own wording; any other code is shown as the
  // number GetBCVisualAPI answered.
  if (result == kErrExportsMissing) {
    ReportExports(report, loaded->file);
    report.Stop(Verdict::kBlackPane, "the engine library lacks GetBCVisualAPI or ReleaseBCVisualAPI",
                kEngineRemedy);
    return;
  }
  if (result == kErrNoTable) {
    report.Line(kGetVisualAPIExport,
                "answered success but gave no table, or one without an entry the plug-in calls");
    report.Stop(Verdict::kBlackPane, "the engine's GetBCVisualAPI gives no usable table", kEngineRemedy);
    return;
  }
  report.Line(kGetVisualAPIExport, "answered " + std::to_string(result));
  report.Stop(Verdict::kBlackPane,
              "the engine refused to give its table (GetBCVisualAPI answered " + std::to_string(result) + ")",
              kEngineRemedy);
}
