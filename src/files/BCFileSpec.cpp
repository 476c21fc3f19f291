// The path text of BCFileSpec: canonical form, names, joins and the UTF-16
// form for the system calls. Platform-free; the system queries live apart.
#include "files/BCFileSpec.h"

#include <cstring>

#include "files/PathResolution.h"
#include "platform/Platform.h"
#include "runtime/ResultCodes.h"
#include "runtime/Trace.h"
#include "text/WideText.h"

namespace {

// The shortest prefix needs room for itself, at least one unit and the
// terminating zero.
constexpr int kMinCapacityForPrefix = 6;
// 2047 UTF-16 units of a current folder, each up to three UTF-8 bytes.
constexpr int kCurrentFolderBytes = 2047 * 3 + 1;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsUrlSchemeByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ':';
}

// A run of letters, digits, dots and colons in which a colon after the first
// byte is followed by "//", as in "scheme://".
bool IsUrl(const char* text, int length) {
  for (int i = 0; i < length && IsUrlSchemeByte(text[i]); ++i) {
    if (text[i] == ':' && i > 0 && i + 2 < length && text[i + 1] == '/' && text[i + 2] == '/') return true;
  }
  return false;
}

bool StartsWithLongPathPrefix(const UtilStr& path) {
  return path.mLength >= 4 && std::memcmp(path.mText, "\\\\?\\", 4) == 0;
}

// 0-based index of the last dot of the name, or -1.
int LastDot(const char* name, int length) {
  for (int i = length - 1; i >= 0; --i) {
    if (name[i] == '.') return i;
  }
  return -1;
}

// 0-based index of the last backslash, or -1.
int LastBackslash(const UtilStr& path) {
  return path.FindLastChar('\\', path.mLength) - 1;
}

}  // namespace

void BCFileSpec::Normalize() {
  bool url = false;
  bool asWritten = false;
  // Separators made backslashes may form a new prefix ("\\?/x"): map again.
  for (;;) {
    UtilStr plain;
    if (UnprefixedPath(mPathName.mText, mPathName.mLength, &plain)) mPathName = plain;
    asWritten = IsNamespacePath(mPathName.mText, mPathName.mLength);
    url = !asWritten && IsUrl(mPathName.mText, mPathName.mLength);
    if (asWritten || url) break;
    UtilStr canonical;
    CanonicalPath(mPathName.mText, mPathName.mLength, &canonical);
    // Most paths are canonical already and keep their shared text.
    if (canonical.mLength != mPathName.mLength ||
        std::memcmp(canonical.mText, mPathName.mText, size_t(canonical.mLength)) != 0)
      mPathName = canonical;
    if (!StartsWithLongPathPrefix(mPathName)) break;
  }
  // A URL loses one trailing separator, as it always has; a path all of them,
  // since a UNC root with an empty share ends in two. The system's own
  // namespaces keep theirs: "\\?\Volume{...}\" is a root.
  for (bool first = true; !asWritten && (first || !url) && mPathName.mLength > 3 &&
                          IsSeparator(mPathName.mText[mPathName.mLength - 1]);
       first = false) {
    const int before = mPathName.mLength;
    mPathName.Truncate(1);
    if (mPathName.mLength == before) break;  // no memory for an unshared copy
  }

  uint32_t nameStart = uint32_t(mPathName.mLength);
  for (int i = mPathName.mLength - 1; i >= 0; --i) {
    if (IsSeparator(mPathName.mText[i])) {
      nameStart = uint32_t(i + 1);
      break;
    }
  }
  mNameStart = mPathName.mLength == 0 ? 0 : nameStart;
}

void BCFileSpec::Clear() {
  mPathName.Clear();
  mNameStart = 0;
}

void BCFileSpec::SetPath(const UtilStr& text) {
  mPathName = text;
  Normalize();
}

void BCFileSpec::SetWidePath(const char16_t* text, int count) {
  mPathName.Clear();
  if (text) mPathName.AppendWide(text, count);
  Normalize();
}

void BCFileSpec::CopyFrom(const BCFileSpec& other) {
  mPathName = other.mPathName;
  mNameStart = other.mNameStart;
}

int32_t BCFileSpec::GetPath(UtilStr* destination) const {
  if (mPathName.mLength == 0) return kErrNoInstance;
  if (!destination) return kErrBadArgument;
  *destination = mPathName;
  return kOk;
}

int BCFileSpec::GetWidePath(char16_t* buffer, int capacity) const {
  if (!buffer || capacity < 1) return 0;
  buffer[0] = 0;
  if (mPathName.mLength == 0) return 0;

  // The prefix stops the system from resolving the path, so only a path we
  // could resolve ourselves gets it; any other goes as it is.
  const UtilStr* source = &mPathName;
  UtilStr prefixed;
  if (capacity >= kMinCapacityForPrefix && !IsUrl(mPathName.mText, mPathName.mLength)) {
    char currentFolder[kCurrentFolderBytes];
    currentFolder[0] = 0;
    if (!IsFullyQualifiedPath(mPathName.mText, mPathName.mLength))
      PlatformCurrentFolder(currentFolder, kCurrentFolderBytes);
    if (LongPrefixedPath(mPathName, currentFolder, &prefixed)) source = &prefixed;
  }
  const int total = Utf8ToUtf16(source->mText, source->mLength, buffer, capacity - 1, true);
  // A path that fills the buffer may have been cut: it counts as not fitting.
  if (total >= capacity - 1) {
    buffer[0] = 0;
    return 0;
  }
  buffer[total] = 0;
  return total;
}

void BCFileSpec::GetExtension(UtilStr* destination) const {
  if (!destination) return;
  const char* name = mPathName.mText + mNameStart;
  const int nameLength = mPathName.mLength - int(mNameStart);
  const int dot = LastDot(name, nameLength);
  if (dot >= 0)
    destination->Assign(name + dot + 1, nameLength - dot - 1);
  else
    destination->Clear();
}

void BCFileSpec::GetName(UtilStr* destination, bool keepExtension) const {
  if (!destination) return;
  const char* name = mPathName.mText + mNameStart;
  int nameLength = mPathName.mLength - int(mNameStart);
  if (!keepExtension) {
    const int dot = LastDot(name, nameLength);
    if (dot >= 0) nameLength = dot;
  }
  // Assign from our own text is safe: the bytes are copied before the old block goes.
  destination->Assign(name, nameLength);
}

bool BCFileSpec::SetName(const UtilStr& name, bool keepExtension) {
  if (mPathName.mLength == 0) return false;
  const UtilStr newName(name);
  UtilStr extension;
  if (keepExtension) GetExtension(&extension);

  const int lastBackslash = LastBackslash(mPathName);
  if (lastBackslash < 0)
    mPathName.Clear();
  else
    mPathName.Truncate(mPathName.mLength - (lastBackslash + 1));
  mPathName.Append(newName.mText, newName.mLength);
  if (extension.mLength > 0) {
    mPathName.Append(".", 1);
    mPathName.Append(extension.mText, extension.mLength);
  }
  Normalize();
  return true;
}

int32_t BCFileSpec::SetToParentOf(const BCFileSpec& fileSpec) {
  if (fileSpec.mPathName.mLength == 0) return kOk;
  if (&fileSpec != this) mPathName = fileSpec.mPathName;
  if (mPathName.mText[mPathName.mLength - 1] == '\\') mPathName.Truncate(1);
  const int lastBackslash = LastBackslash(mPathName);
  if (lastBackslash < 0)
    mPathName.Clear();
  else
    mPathName.Truncate(mPathName.mLength - lastBackslash);
  Normalize();
  return kOk;
}

void BCFileSpec::SetToChild(const char* text, int length, const BCFileSpec& base) {
  if (base.mPathName.mLength == 0) {
    Clear();
    return;
  }
  if (!text) length = 0;
  if (length < 0) length = int(std::strlen(text));
  if (length > 0 && text[0] == '\\') {
    ++text;
    --length;
  }
  // The text may point into our own path, which the copy below replaces.
  const UtilStr child(text, length);
  if (&base != this) mPathName = base.mPathName;
  if (child.mLength > 0) {
    if (mPathName.mText[mPathName.mLength - 1] != '\\') mPathName.Append("\\", 1);
    mPathName.Append(child.mText, child.mLength);
  }
  Normalize();
}

bool BCFileSpec::QualifyWithCurrentFolder() {
  if (mPathName.mLength == 0 || IsUrl(mPathName.mText, mPathName.mLength) ||
      IsNamespacePath(mPathName.mText, mPathName.mLength) ||
      IsFullyQualifiedPath(mPathName.mText, mPathName.mLength))
    return true;
  char currentFolder[kCurrentFolderBytes];
  if (!PlatformCurrentFolder(currentFolder, kCurrentFolderBytes)) return false;
  UtilStr folder;
  if (!UnprefixedPath(currentFolder, int(std::strlen(currentFolder)), &folder)) folder.Assign(currentFolder);
  UtilStr qualified;
  if (!AbsolutePath(mPathName, folder.mText, &qualified) || qualified.mLength == 0) return false;
  SetPath(qualified);
  return true;
}

void BCFileSpec::Dump() const {
  TracePrintf(0x10000001, "BCFileSpec (0x%X): mPathName = '%s'", unsigned(uintptr_t(this)), mPathName.mText);
}
