/*
 * Turns the check's command-line arguments into CheckOptions. It stops at the first argument it
 * does not take and fills in the error text, which Run prints ahead of kCheckUsage.
 */
#include "check/CheckOptions.h"

#include "check/ConsoleText.h"

const char kCheckUsage[] =
    "usage: LumatideCheck [--out FILE] [--help]\n"
    "  Checks what this bitness's player finds when it lists and starts Lumatide, step by step,\n"
    "  and says whether Lumatide will show and draw. It changes nothing on this computer.\n"
    "  --out FILE  also writes the report to FILE\n"
    "  --help      shows this text\n"
    "Exit code: 0 Lumatide will draw, 1 it will not (the verdict says why), 2 the check could not run.\n";

std::optional<CheckOptions> ParseCheckOptions(const std::vector<std::wstring>& arguments,
                                              std::string& error) {
  CheckOptions options;
  // Arguments are read left to right, so --help may appear anywhere, but a bad argument after it
  // still fails the whole parse.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
      options.help = true;
    } else if (argument == L"--out") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = "--out needs a file name";
        return std::nullopt;
      }
      options.outFile = arguments[++i];
    } else {
      error = "unknown option " + Narrow(argument);
      return std::nullopt;
    }
  }
  return options;
}
