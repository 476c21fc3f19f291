/*
 * Tests the free path functions: the length of a path's root, the canonical form of text, joining
 * to a current folder, adding the long-path prefix and removing it again. Each output string
 * starts as "stale" or "unchanged", so every row also checks whether a call wrote its result or
 * left the output alone. Rows with a null expectation are the calls that must return false and
 * leave the output as it was. Each canonical result is also run through CanonicalPath a second
 * time and must not change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/PathResolution.h"

namespace {

// Reads mText as zero-terminated text, so this depends on CanonicalPath ending its output with a
// zero.
std::string Canonical(const std::string& text) {
  UtilStr out("stale");
  CanonicalPath(text.c_str(), int(text.size()), &out);
  return out.mText;
}

// The root is the prefix that ".." cannot climb out of. "C:\\a" gives 3 for the drive, colon and
// separator, and "\\\\srv\\sh\\a" gives 2+3+1+2+1 = 9. "C:" and "C:a\\b" give 0 because a drive
// with no separator is not rooted. "1:\\a" gives 0 because a digit is not a drive letter.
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

// Rooted text resolves "." and "..", and ".." stops at the root: "C:\\..\\..\\x" becomes "C:\\x",
// and "C:\\a\\.." keeps its root separator. "..." is an ordinary name.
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
  // Each row must also match after a second pass, which checks that the canonical form is a fixed
  // point.
  for (const auto& c : cases) {
    EXPECT_EQ(Canonical(c.input), c.expected) << c.input;
    EXPECT_EQ(Canonical(Canonical(c.input)), c.expected) << "twice: " << c.input;
  }
}

// A relative path is joined to the current folder and then resolved. A path starting with one
// separator takes only the folder's root: "\\x\\y" in "D:\\a\\b" gives "D:\\x\\y". An absolute
// path ignores the folder. Drive-relative text fails, and so does any path when the folder is
// relative or empty.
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

// Relative text takes the prefix form of the folder it lands in, with UNC for shares. Each folder
// loses at most one trailing dot: "c.." becomes "c.", and "b. " is kept. The last name loses every
// trailing dot and space. A null folder can qualify only paths that are already absolute.
TEST(PathResolution, LongPrefixFollowsTheResolvedPath) {
  const struct {
    const char* path;
    const char* currentFolder;
    const char* expected;  // null: goes without a prefix
  } cases[] = {
      {"C:\\a", nullptr, "\\\\?\\C:\\a"},
      {"\\\\srv\\share\\f", nullptr, "\\\\?\\UNC\\srv\\share\\f"},
      {"\\\\srv", nullptr, "\\\\?\\UNC\\srv"},
      // Relative paths take the form of the folder they land in.
      {"x\\y", "\\\\srv\\share\\in", "\\\\?\\UNC\\srv\\share\\in\\x\\y"},
      {"..\\..\\y", "\\\\?\\UNC\\srv\\share\\in", "\\\\?\\UNC\\srv\\share\\y"},
      {"\\y", "\\\\srv\\share\\in", "\\\\?\\UNC\\srv\\share\\y"},
      {"x", "\\\\?\\C:\\dir", "\\\\?\\C:\\dir\\x"},
      {"x", "C:\\dir", "\\\\?\\C:\\dir\\x"},
      {"\\\\?\\UNC\\srv\\share\\f", nullptr, "\\\\?\\UNC\\srv\\share\\f"},
      {"\\\\?\\C:name", "C:\\dir", nullptr},
      {"\\\\?/C:/a/../b", nullptr, "\\\\?\\C:\\b"},
      {"\\\\?/", nullptr, nullptr},
      // One trailing dot of each folder, every trailing dot and space of the
      // last name; a name of only dots and spaces leaves its folder.
      {"C:\\a.\\b. \\c..\\name. . ", nullptr, "\\\\?\\C:\\a\\b. \\c.\\name"},
      {"C:\\a\\ . ", nullptr, "\\\\?\\C:\\a\\"},
      {"name...", "\\\\srv\\share", "\\\\?\\UNC\\srv\\share\\name"},
      {"C:\\...", nullptr, "\\\\?\\C:\\"},
      // The system's own namespaces, and what cannot be qualified here.
      {"\\\\?\\Volume{d3c5}\\x", nullptr, nullptr},
      {"\\\\.\\pipe\\x", nullptr, nullptr},
      {"x", "\\\\.\\dev\\dir", nullptr},
      {"x", "\\\\?\\Volume{d3c5}\\dir", nullptr},
      {"C:x", "C:\\a", nullptr},
      {"x", "relative", nullptr},
      {"x", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    UtilStr out("unchanged");
    const bool prefixed = LongPrefixedPath(UtilStr(c.path), c.currentFolder, &out);
    // The failure label shows "(none)" for a null current folder, since a null pointer cannot be
    // appended to a std::string.
    const std::string where = std::string(c.path) + " in " + (c.currentFolder ? c.currentFolder : "(none)");
    EXPECT_EQ(prefixed, c.expected != nullptr) << where;
    EXPECT_STREQ(out.mText, c.expected ? c.expected : "unchanged") << where;
  }
}

// Only the drive and UNC long forms map back to plain paths. "UNC" matches in any case but only as
// a whole word, so "UNCLE" does not match. A repeated prefix is unwrapped completely. Volume
// paths, device paths and paths that are already plain return false.
TEST(PathResolution, LongPathFormsMapBackToPlainPaths) {
  const struct {
    const char* input;
    const char* expected;  // null: nothing to map
  } cases[] = {
      {"\\\\?\\C:\\a", "C:\\a"},
      {"\\\\?\\UNC\\srv\\share\\a", "\\\\srv\\share\\a"},
      {"\\\\?\\Unc\\srv", "\\\\srv"},
      {"\\\\?\\UNC", "\\\\"},
      {"\\\\?\\UNC\\?\\UNC\\srv\\s", "\\\\srv\\s"},
      {"\\\\?\\", ""},
      {"\\\\?\\UNCLE\\x", nullptr},
      {"\\\\?\\Volume{d3c5}\\a", nullptr},
      {"\\\\.\\C:\\a", nullptr},
      {"\\\\srv\\share", nullptr},
      {"C:\\a", nullptr},
  };
  for (const auto& c : cases) {
    UtilStr out("unchanged");
    EXPECT_EQ(UnprefixedPath(c.input, int(std::strlen(c.input)), &out), c.expected != nullptr) << c.input;
    EXPECT_STREQ(out.mText, c.expected ? c.expected : "unchanged") << c.input;
  }
}

}  // namespace
