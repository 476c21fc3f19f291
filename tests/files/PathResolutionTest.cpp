#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/PathResolution.h"

namespace {

std::string Canonical(const std::string& text) {
  UtilStr out("stale");
  CanonicalPath(text.c_str(), int(text.size()), &out);
  return out.mText;
}

TEST(PathResolution, RootsThatDotDotNeverLeaves) {
  const struct {
    const char* path;
    int root;
  } cases[] = {
      {"C:\\a", 3},          {"c:/a", 3},     {"C:", 0},      {"C:a\\b", 0},
      {"\\a\\b", 1},         {"/a", 1},       {"a\\b", 0},    {"", 0},
      {"\\\\srv\\sh\\a", 9}, {"//srv/sh", 8}, {"\\\\srv", 5}, {"1:\\a", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PathRootLength(c.path, int(std::strlen(c.path))), c.root) << c.path;
}

TEST(PathResolution, CanonicalTextResolvesRootedPathsOnly) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      // Canonical text stays exactly as it was.
      {"C:\\Program Files\\Brightcurrent", "C:\\Program Files\\Brightcurrent"},
      {"C:\\", "C:\\"},
      {"C:/Product/Engine/engine.x64.dll", "C:\\Product\\Engine\\engine.x64.dll"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:\\a\\\\b\\", "C:\\a\\b"},
      {"C:\\..\\..\\x", "C:\\x"},
      {"C:\\a\\..", "C:\\"},
      {"C:\\a\\...", "C:\\a\\..."},
      {"\\\\srv\\share\\a\\..\\..\\..\\b", "\\\\srv\\share\\b"},
      {"\\\\srv\\share\\..", "\\\\srv\\share\\"},
      {"\\a\\..\\..", "\\"},
      // Only the current folder could resolve these: separators change, nothing else.
      {"Engine/./x.dll", "Engine\\.\\x.dll"},
      {"a//b\\\\", "a\\b\\"},
      {"..\\a", "..\\a"},
      {"C:a/../b", "C:a\\..\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Canonical(c.input), c.expected) << c.input;
    EXPECT_EQ(Canonical(Canonical(c.input)), c.expected) << "twice: " << c.input;
  }
}

TEST(PathResolution, AbsolutePathJoinsTheCurrentFolder) {
  const struct {
    const char* path;
    const char* currentFolder;
    const char* expected;  // null: cannot be made absolute
  } cases[] = {
      {"Engine/engine.x64.dll", "C:\\Product", "C:\\Product\\Engine\\engine.x64.dll"},
      {"..\\..\\..\\x", "C:\\a\\b", "C:\\x"},
      {".", "C:\\a", "C:\\a"},
      {"\\x\\y", "D:\\a\\b", "D:\\x\\y"},
      {"x", "C:\\", "C:\\x"},
      {"x\\..\\..\\y", "\\\\srv\\share\\in", "\\\\srv\\share\\y"},
      {"\\x", "\\\\srv\\share\\in", "\\\\srv\\share\\x"},
      {"C:\\a\\..\\b", "D:\\ignored", "C:\\b"},
      {"C:x", "C:\\a", nullptr},
      {"x", "relative", nullptr},
      {"x", "", nullptr},
  };
  for (const auto& c : cases) {
    UtilStr out("unchanged");
    const bool resolved = AbsolutePath(UtilStr(c.path), c.currentFolder, &out);
    EXPECT_EQ(resolved, c.expected != nullptr) << c.path << " in " << c.currentFolder;
    EXPECT_STREQ(out.mText, c.expected ? c.expected : "unchanged") << c.path << " in " << c.currentFolder;
  }
}

}  // namespace
