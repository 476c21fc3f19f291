// The check's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CheckOptions {
  bool help = false;
  std::wstring outFile;  // empty: no file
};

extern const char kCheckUsage[];

// Empty, with error set, for a command line the check does not take.
std::optional<CheckOptions> ParseCheckOptions(const std::vector<std::wstring>& arguments, std::string& error);
