// LumatideCheck.x64.exe / LumatideCheck.x86.exe: says why Lumatide does or
// does not show in the player of its own bitness, by running the plug-in's
// own registration reading, product search, engine.txt reader and engine
// loader. It writes nothing but its report.
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/CheckOptions.h"
#include "check/CheckReport.h"
#include "check/ConsoleText.h"
#include "check/EngineLoadCheck.h"
#include "check/PlayerBitness.h"
#include "check/ProductCheck.h"
#include "check/RegistrationCheck.h"
#include "plugin/PluginObject.h"
#include "plugin/PluginVersion.h"

namespace {

// Exit code for a check that could not run at all, apart from the 0 and 1 that CheckReport::Finish
// gives.
constexpr int kExitCannotRun = 2;

// Runs the four steps in order, each feeding the next: step 3 needs the product folder from step
// 2, and the library from step 3 decides whether step 4 runs. A step that cannot be reached is
// reported as not reached rather than left out.
int RunCheck(std::FILE* file) {
  CheckReport report(file);
  report.Text(std::string("Lumatide Check ") + BC_PRODUCT_VERSION_TEXT + " for the " + kOwnPlayer +
              ". It changes nothing on this computer.\n");
  const char* productName = PluginObject::ProductName();

  report.Step(1, std::string("Registration, as the ") + kOwnPlayer + " reads it");
  CheckRegistration(report);

  report.Step(2, "The product search");
  const BCFileSpec productFolder = CheckProductSearch(report, productName);

  report.Step(3, "engine.txt");
  BCFileSpec library;
  if (productFolder.IsEmpty()) {
    report.Line("engine.txt", "not reached: no product folder");
  } else {
    library = CheckProductInfo(report, productFolder);
  }

  report.Step(4, "The engine library");
  if (library.IsEmpty()) {
    report.Line("the engine library", "not reached: no library named");
  } else {
    // Only the library's presence is used here; CheckEngineLoad has the loader find and load it
    // again by product name.
    CheckEngineLoad(report, productName);
  }
  return report.Finish(kOwnPlayer);
}

int Run(const std::vector<std::wstring>& arguments) {
  std::string error;
  const std::optional<CheckOptions> options = ParseCheckOptions(arguments, error);
  if (!options) {
    WriteConsoleText("LumatideCheck: " + error + "\n" + kCheckUsage);
    return kExitCannotRun;
  }
  if (options->help) {
    WriteConsoleText(kCheckUsage);
    return 0;
  }
  std::FILE* file = nullptr;
  if (!options->outFile.empty()) {
    file = _wfopen(options->outFile.c_str(), L"w");
    if (!file) {
      WriteConsoleText("LumatideCheck: " + Narrow(options->outFile) + " cannot be written\n");
      return kExitCannotRun;
    }
  }
  int result = kExitCannotRun;
  // COM is needed for creating the plug-in class and for the type library lookup in step 1;
  // without it the check returns kExitCannotRun.
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    result = RunCheck(file);
    CoUninitialize();
  } else {
    WriteConsoleText("LumatideCheck: COM cannot be initialised\n");
  }
  // The file is closed after the check, so a failed final write still turns the exit code into
  // kExitCannotRun.
  if (file && std::fclose(file) != 0) {
    WriteConsoleText("LumatideCheck: " + Narrow(options->outFile) + " could not be written whole\n");
    result = kExitCannotRun;
  }
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  const int result = Run(arguments);
  WaitForKeyIfOwnConsole();
  return result;
}
