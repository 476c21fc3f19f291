// Path text operations on arbitrary bytes: the first byte picks a capacity
// and a split, the rest is a base path and a child text. Nothing may be
// written past a wide buffer, walking up to the parent always ends,
// resolving a resolved path changes nothing, ".." never climbs above the
// root, and a long-path prefix always maps back to a plain path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/BCFileSpec.h"
#include "files/PathResolution.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool LooksLikeUrl(const UtilStr& text) {
  return std::string_view(text.mText, size_t(text.mLength)).find("://") != std::string_view::npos;
}

bool SameText(const UtilStr& a, const UtilStr& b) {
  return a.mLength == b.mLength && std::memcmp(a.mText, b.mText, size_t(a.mLength)) == 0;
}

// The root of text with its separators as backslashes begins resolved.
bool KeepsRoot(const UtilStr& text, const UtilStr& resolved) {
  const int root = PathRootLength(text.mText, text.mLength);
  if (resolved.mLength < root) return false;
  for (int i = 0; i < root; ++i) {
    const char expected = text.mText[i] == '/' ? '\\' : text.mText[i];
    if (resolved.mText[i] != expected) return false;
  }
  return true;
}

void CheckResolution(const UtilStr& text) {
  UtilStr once;
  UtilStr twice;
  CanonicalPath(text.mText, text.mLength, &once);
  CanonicalPath(once.mText, once.mLength, &twice);
  Check(SameText(once, twice));
  Check(KeepsRoot(text, once));

  constexpr char kCurrentFolder[] = "C:\\Fuzz\\Here";
  UtilStr absolute;
  if (AbsolutePath(text, kCurrentFolder, &absolute)) {
    Check(PathRootLength(absolute.mText, absolute.mLength) >= 2);
    if (PathRootLength(text.mText, text.mLength) == 0) Check(std::memcmp(absolute.mText, "C:\\", 3) == 0);
    UtilStr again;
    Check(AbsolutePath(absolute, kCurrentFolder, &again) && SameText(absolute, again));
  }

  // A prefixed path is always a drive or share path that maps back to a
  // plain, fully qualified one.
  UtilStr prefixed;
  if (LongPrefixedPath(text, kCurrentFolder, &prefixed)) {
    Check(prefixed.mLength >= 4 && std::memcmp(prefixed.mText, "\\\\?\\", 4) == 0);
    Check(!IsNamespacePath(prefixed.mText, prefixed.mLength));
    UtilStr plain;
    Check(UnprefixedPath(prefixed.mText, prefixed.mLength, &plain));
    Check(PathRootLength(plain.mText, plain.mLength) >= 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int capacity = data[0] % 64 + (data[1] & 1 ? 1024 : 0);
  const size_t split = 2 + (size - 2) * data[1] / 256;
  const UtilStr baseText(reinterpret_cast<const char*>(data + 2), int(split - 2));
  const char* childText = reinterpret_cast<const char*>(data + split);
  const int childLength = int(size - split);

  CheckResolution(baseText);

  BCFileSpec fileSpec;
  fileSpec.SetPath(baseText);
  // URLs are kept as given, apart from one trailing separator per change.
  if (!LooksLikeUrl(baseText) && !LooksLikeUrl(*fileSpec.toString())) {
    BCFileSpec again;
    again.SetPath(*fileSpec.toString());
    Check(SameText(*fileSpec.toString(), *again.toString()));
  }
  UtilStr scratch;
  fileSpec.GetName(&scratch, false);
  fileSpec.GetName(&scratch, true);
  fileSpec.GetExtension(&scratch);

  std::vector<char16_t> wide(size_t(capacity) + 8, u'#');
  const int written = fileSpec.GetWidePath(wide.data(), capacity);
  Check(written == 0 || (written > 0 && written <= capacity - 2));
  if (capacity > 0) Check(wide[size_t(written)] == 0);
  for (size_t i = size_t(capacity); i < wide.size(); ++i) Check(wide[i] == u'#');

  BCFileSpec child;
  child.SetToChild(childText, childLength, fileSpec);
  child.SetName(baseText, data[0] & 1);
  child.GetPath(&scratch);

  int previous = child.toString()->mLength;
  while (!child.IsEmpty()) {
    child.SetToParentOf(child);
    Check(child.toString()->mLength < previous);
    previous = child.toString()->mLength;
  }
  return 0;
}
