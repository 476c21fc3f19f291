// The path text of BCFileSpec: canonical form, names, joins and the UTF-16
// form. Runs natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "files/BCFileSpec.h"
#include "runtime/ResultCodes.h"

namespace {

// Builds the result from mText and mLength rather than from a terminating zero, so only the
// counted characters are compared.
std::string PathOf(const BCFileSpec& fileSpec) {
  const UtilStr* path = fileSpec.toString();
  return std::string(path->mText, size_t(path->mLength));
}

// The output starts as "stale" so that a GetName which never writes shows up as "stale". For
// example, the row for "C:\\" expects "" and so proves that the name was actually cleared.
std::string NameOf(const BCFileSpec& fileSpec, bool keepExtension) {
  UtilStr name("stale");
  fileSpec.GetName(&name, keepExtension);
  return std::string(name.mText, size_t(name.mLength));
}

// Uses the same "stale" seed, so an empty expected extension proves that GetExtension cleared the
// output rather than skipping it.
std::string ExtensionOf(const BCFileSpec& fileSpec) {
  UtilStr extension("stale");
  fileSpec.GetExtension(&extension);
  return std::string(extension.mText, size_t(extension.mLength));
}

// Every narrow-text expectation in these tests goes through SetPath, so the canonical form applies
// to all of them.
BCFileSpec SpecOf(const char* path) {
  BCFileSpec fileSpec;
  fileSpec.SetPath(path);
  return fileSpec;
}

// Readable form of UTF-16 text for failure messages: ASCII as is, the rest as \uXXXX.
std::string Printable(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += char(unit);
    } else {
      // Eight chars hold the backslash, the u, four hex digits and the terminator. A char16_t
      // never goes above 0xFFFF, so %04X never needs more than four digits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(unit));
      out += escaped;
    }
  }
  return out;
}

struct CanonicalCase {
  const char* input;
  const char* path;
  // The part of the last name before its final dot.
  const char* name;  // without extension
  const char* nameWithExtension;
  const char* extension;
};

// Only the last dot splits a name: "archive.tar.gz" gives "archive.tar" and "gz". ".hidden" has an
// empty name and the extension "hidden". Text with no separator, such as "readme.txt", has no name
// at all. A trailing separator is dropped from rooted paths but kept on "ab/". A long-path prefix
// is removed only for drive and share paths.
TEST(FileSpecPath, CanonicalFormNamesAndExtensions) {
  const CanonicalCase cases[] = {
      {"C:\\Temp\\", "C:\\Temp", "Temp", "Temp", ""},
      {"C:\\", "C:\\", "", "", ""},
      {"\\\\?\\C:\\Temp", "C:\\Temp", "Temp", "Temp", ""},
      {"\\\\?\\", "", "", "", ""},
      {"readme.txt", "readme.txt", "", "", ""},
      {"C:\\a\\archive.tar.gz", "C:\\a\\archive.tar.gz", "archive.tar", "archive.tar.gz", "gz"},
      {"C:/a/b.txt/", "C:\\a\\b.txt", "b", "b.txt", "txt"},
      {"C:\\a\\..\\b\\.\\c.txt", "C:\\b\\c.txt", "c", "c.txt", "txt"},
      {"C:\\a.d\\noext", "C:\\a.d\\noext", "noext", "noext", ""},
      {"C:\\a\\\\", "C:\\a", "a", "a", ""},
      {"ab/", "ab\\", "", "", ""},
      {"\\\\srv\\\\", "\\\\srv", "srv", "srv", ""},
      {"\\\\?/C:/a", "C:\\a", "a", "a", ""},
      // Long-path forms of drive and share paths are stored plain; the
      // system's own namespaces stay as written, root separator and all.
      {"\\\\?\\UNC\\srv\\share\\a.txt", "\\\\srv\\share\\a.txt", "a", "a.txt", "txt"},
      {"\\\\?\\unc\\srv\\share\\", "\\\\srv\\share", "share", "share", ""},
      {"\\\\?\\UNC\\?\\C:\\x", "C:\\x", "x", "x", ""},
      {"\\\\?\\Volume{d3c5}\\Music\\a.mp3", "\\\\?\\Volume{d3c5}\\Music\\a.mp3", "a", "a.mp3", "mp3"},
      {"\\\\?\\Volume{d3c5}\\", "\\\\?\\Volume{d3c5}\\", "", "", ""},
      {"\\\\.\\pipe\\x\\..\\y", "\\\\.\\pipe\\x\\..\\y", "y", "y", ""},
      {"C:\\a\\.hidden", "C:\\a\\.hidden", "", ".hidden", "hidden"},
      {"", "", "", "", ""},
  };
  for (const CanonicalCase& c : cases) {
    // All rows share one test, so the trace tags each failure with its input.
    SCOPED_TRACE(std::string("input '") + c.input + "'");
    const BCFileSpec fileSpec = SpecOf(c.input);
    EXPECT_EQ(PathOf(fileSpec), c.path);
    EXPECT_EQ(NameOf(fileSpec, false), c.name);
    EXPECT_EQ(NameOf(fileSpec, true), c.nameWithExtension);
    EXPECT_EQ(ExtensionOf(fileSpec), c.extension);
  }
}

// An empty spec reports kErrNoInstance, and a null destination reports kErrBadArgument. Only the
// kOk call is checked for output, and that output is read as zero-terminated.
TEST(FileSpecPath, GetPathReportsEmptyPathAndMissingDestination) {
  UtilStr out("stale");
  EXPECT_EQ(BCFileSpec().GetPath(&out), kErrNoInstance);
  EXPECT_EQ(SpecOf("C:\\a").GetPath(nullptr), kErrBadArgument);
  EXPECT_EQ(SpecOf("C:\\a").GetPath(&out), kOk);
  EXPECT_STREQ(out.mText, "C:\\a");
}

// With keepExtension set, the old extension is appended to the new name. When the path has no
// separator, the name is empty, so the whole text is replaced. An empty path returns false and
// stays empty.
TEST(FileSpecPath, SetNameWithAndWithoutExtension) {
  struct Case {
    const char* path;
    const char* newName;
    bool keepExtension;
    bool result;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\a\\old.txt", "report", true, true, "C:\\a\\report.txt"},
      {"C:\\a\\old.txt", "report", false, true, "C:\\a\\report"},
      {"C:\\a\\noext", "report", true, true, "C:\\a\\report"},
      // Without a separator the name, and so its extension, is empty.
      {"old.txt", "report", true, true, "report"},
      {"C:\\", "x.jpg", false, true, "C:\\x.jpg"},
      {"", "report", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " <- " + c.newName);
    BCFileSpec fileSpec = SpecOf(c.path);
    EXPECT_EQ(fileSpec.SetName(c.newName, c.keepExtension), c.result);
    EXPECT_EQ(PathOf(fileSpec), c.expected);
  }
}

// The walk goes "C:\\a\\b", "C:\\a", "C:", "". Once the path is empty, it stays empty and still
// returns kOk. "C:\\" goes straight to "", without passing through "C:".
TEST(FileSpecPath, SetToParentOfWalksDownToEmpty) {
  BCFileSpec fileSpec = SpecOf("C:\\a\\b");
  const char* expected[] = {"C:\\a", "C:", ""};
  for (const char* step : expected) {
    EXPECT_EQ(fileSpec.SetToParentOf(fileSpec), kOk);
    EXPECT_EQ(PathOf(fileSpec), step);
  }
  EXPECT_EQ(fileSpec.SetToParentOf(fileSpec), kOk);
  EXPECT_EQ(PathOf(fileSpec), "");

  BCFileSpec root = SpecOf("C:\\");
  root.SetToParentOf(root);
  EXPECT_EQ(PathOf(root), "");

  // Another path is read, not changed; an empty one leaves this unchanged.
  const BCFileSpec child = SpecOf("D:\\music\\album\\track.mp3");
  BCFileSpec parent = SpecOf("unchanged");
  // The parent of an empty spec leaves this spec as it was, while the parent of child replaces it.
  // The child itself is only read.
  parent.SetToParentOf(BCFileSpec());
  EXPECT_EQ(PathOf(parent), "unchanged");
  parent.SetToParentOf(child);
  EXPECT_EQ(PathOf(parent), "D:\\music\\album");
  EXPECT_EQ(NameOf(parent, true), "album");
  EXPECT_EQ(PathOf(child), "D:\\music\\album\\track.mp3");
}

// A length of -1 takes the whole zero-terminated text, while a length of 1 takes just "b" from
// "bcd". A null or empty text leaves the base path as it is. An empty base gives an empty result.
// "C:" gets a separator added before the child.
TEST(FileSpecPath, SetToChildJoinsWithOneBackslash) {
  struct Case {
    const char* base;
    const char* text;
    int length;
    const char* expected;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\a", "\\b", -1, "C:\\a\\b", "b"},
      {"C:\\a", "b", -1, "C:\\a\\b", "b"},
      {"C:\\", "b", -1, "C:\\b", "b"},
      {"C:", "b", -1, "C:\\b", "b"},
      {"C:\\a", "bcd", 1, "C:\\a\\b", "b"},
      {"C:\\a", "", -1, "C:\\a", "a"},
      {"C:\\a", nullptr, 5, "C:\\a", "a"},
      // Only one backslash is dropped; the canonical form collapses the rest.
      {"C:\\a", "\\\\b", -1, "C:\\a\\b", "b"},
      {"C:\\a", "Resources\\engine.txt", -1, "C:\\a\\Resources\\engine.txt", "engine.txt"},
      {"", "b", -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + (c.text ? c.text : "(null)"));
    // Starting from another path shows that each row replaces it rather than appending to it.
    BCFileSpec fileSpec = SpecOf("stale\\path");
    fileSpec.SetToChild(c.text, c.length, SpecOf(c.base));
    EXPECT_EQ(PathOf(fileSpec), c.expected);
    EXPECT_EQ(NameOf(fileSpec, true), c.name);
  }
}

TEST(FileSpecPath, SetToChildOfItselfWithItsOwnText) {
  BCFileSpec fileSpec = SpecOf("C:\\ab");
  // The text points into the spec's own storage: mText+3 is "ab". The expected "C:\\ab\\ab" shows
  // that the text is read before the path is overwritten.
  fileSpec.SetToChild(fileSpec.toString()->mText + 3, -1, fileSpec);
  EXPECT_EQ(PathOf(fileSpec), "C:\\ab\\ab");
}

TEST(FileSpecPath, CopyFromAndWidePathRoundTrip) {
  BCFileSpec wide;
  // U+0301 is stored as the UTF-8 bytes CC 81 and stays decomposed in the narrow path. The prefix
  // and the trailing separator are removed.
  wide.SetWidePath(u"\\\\?\\C:\\Mu\u0301sica\\", -1);
  EXPECT_EQ(PathOf(wide), "C:\\Mu\xCC\x81sica");
  BCFileSpec copy;
  copy.CopyFrom(wide);
  EXPECT_EQ(PathOf(copy), PathOf(wide));
  EXPECT_EQ(NameOf(copy, true), "Mu\xCC\x81sica");

  // Four units take only "C:\\a", and a null pointer leaves the spec empty.
  wide.SetWidePath(u"C:\\abcdef", 4);
  EXPECT_EQ(PathOf(wide), "C:\\a");
  wide.SetWidePath(static_cast<const char16_t*>(nullptr), -1);
  EXPECT_TRUE(wide.IsEmpty());
}

// The returned count excludes the terminator. A result fits only with two units to spare: the
// 22-unit UNC form fits in 24 but not in 23, and the 8-unit "\\\\?\\C:\\a" fits in 10 but not in
// 9. The decomposed "u" followed by a combining acute comes out as the single unit U+00FA.
TEST(FileSpecPath, WidePathPrefixRules) {
  struct Case {
    const char* path;
    int capacity;
    std::u16string expected;  // empty: result 0
  };
  const Case cases[] = {
      {"C:\\a", 1024, u"\\\\?\\C:\\a"},
      {"\\\\server\\share\\f", 1024, u"\\\\?\\UNC\\server\\share\\f"},
      {"\\\\?\\UNC\\server\\share\\f", 1024, u"\\\\?\\UNC\\server\\share\\f"},
      {"\\\\server\\share\\f", 24, u"\\\\?\\UNC\\server\\share\\f"},
      {"\\\\server\\share\\f", 23, u""},
      {"\\\\?\\Volume{d3c5}\\a", 1024, u"\\\\?\\Volume{d3c5}\\a"},
      {"\\\\.\\C:\\a", 1024, u"\\\\.\\C:\\a"},
      // Win32 drops these before the file system sees the name; the prefix
      // would keep them and name another file.
      {"C:\\dir.\\sub \\name. .", 1024, u"\\\\?\\C:\\dir\\sub \\name"},
      {"\\\\srv\\share\\a.\\b ", 1024, u"\\\\?\\UNC\\srv\\share\\a\\b"},
      {"http://host/x", 1024, u"http://host/x"},
      {"file.v2://x", 1024, u"file.v2://x"},
      {"x:/\\y", 1024, u"\\\\?\\x:\\y"},
      {"C:/x/../y", 1024, u"\\\\?\\C:\\y"},
      {"ab", 5, u"ab"},
      {"C:\\a", 10, u"\\\\?\\C:\\a"},
      // The prefixed path fills the buffer: it counts as not fitting.
      {"C:\\a", 9, u""},
      {"C:\\", 6, u""},
      {"C:\\ab", 5, u""},
      {"ab", 1, u""},
      {"", 10, u""},
      {"C:\\Mu\xCC\x81sica", 1024, u"\\\\?\\C:\\M\u00FAsica"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " capacity " + std::to_string(c.capacity));
    char16_t buffer[1100];
    // The fill lets any write at or past the capacity show up. The largest capacity is 1024, which
    // is below 1100.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const int written = SpecOf(c.path).GetWidePath(buffer, c.capacity);
    EXPECT_EQ(written, int(c.expected.size()));
    const std::u16string got(buffer, size_t(std::max(written, 0)));
    EXPECT_EQ(Printable(got), Printable(c.expected));
    // A terminator must be written even when the result is 0.
    EXPECT_EQ(buffer[std::max(written, 0)], u'\0');
    // Nothing is written past the capacity.
    EXPECT_EQ(buffer[c.capacity], u'#');
  }
  // A null buffer returns 0 instead of writing anything.
  EXPECT_EQ(SpecOf("C:\\a").GetWidePath(static_cast<char16_t*>(nullptr), 10), 0);
}

}  // namespace
