/*
 * Resolves Windows-style path text without asking the system. It finds the root of drive, share
 * and rooted paths, turns every separator into a backslash, resolves dot components, joins
 * relative paths to a current folder, and adds or strips the long-path prefixes "\\?\" and
 * "\\?\UNC\". PathRootLength underlies the rest: a root of 2 or more bytes means fully qualified,
 * which decides whether CanonicalPath resolves dots, whether AbsolutePath needs the folder and
 * whether LongPrefixedPath can add a prefix. UnprefixedPath and LongPrefixedPath pass over
 * namespace paths. LongPrefixedPath runs the other steps in order: unprefix, make absolute,
 * unprefix again, trim component ends, then prefix.
 */
#include "files/PathResolution.h"

#include <cstring>

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Index of the next separator at or after start, or length.
int NextSeparator(const char* text, int length, int start) {
  while (start < length && !IsSeparator(text[start])) ++start;
  return start;
}

// Compares lengths first, so memcmp reads only the component's own bytes.
bool IsComponent(const char* component, int length, const char* name) {
  return length == int(std::strlen(name)) && std::memcmp(component, name, size_t(length)) == 0;
}

// Only the newly appended range is converted; if Append could not grow the text (length differs)
// or no writable text is given, nothing is converted.
void AppendWithBackslashes(UtilStr* destination, const char* text, int length) {
  const int start = destination->mLength;
  destination->Append(text, length);
  if (destination->mLength != start + length) return;
  char* written = destination->GetWritableText();
  if (!written) return;
  for (int i = start; i < destination->mLength; ++i)
    if (written[i] == '/') written[i] = '\\';
}

constexpr char kLongPathPrefix[] = "\\\\?\\";
constexpr int kLongPathPrefixLength = 4;
constexpr char kSharePrefix[] = "\\\\?\\UNC\\";
constexpr int kSharePrefixLength = 8;

bool StartsWithLongPathPrefix(const char* text, int length) {
  return length >= kLongPathPrefixLength && std::memcmp(text, kLongPathPrefix, kLongPathPrefixLength) == 0;
}

// Matches the given uppercase ASCII letter or its lowercase form.
bool IsUpperAscii(char c, char upper) {
  return c == upper || c == char(upper - 'A' + 'a');
}

// "UNC" in any case, then a separator or the end.
bool NamesShares(const char* text, int length) {
  return length >= 3 && IsUpperAscii(text[0], 'U') && IsUpperAscii(text[1], 'N') &&
         IsUpperAscii(text[2], 'C') && (length == 3 || IsSeparator(text[3]));
}

bool NamesDrive(const char* text, int length) {
  return length >= 2 && IsDriveLetter(text[0]) && text[1] == ':';
}

bool IsUnc(const char* text, int length) {
  return length >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
}

}  // namespace

// Bytes of the root, separator included: "\\srv\sh\a" gives 9 (server separator at 5, share
// separator at 8, plus one), "\\srv" or "\\srv\sh" give their whole length, "\x" gives 1, "C:\x"
// gives 3, and "C:x" or "a\b" give 0.
int PathRootLength(const char* text, int length) {
  if (!text || length <= 0) return 0;
  if (length >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    const int server = NextSeparator(text, length, 2);
    if (server == length) return length;
    const int share = NextSeparator(text, length, server + 1);
    return share == length ? length : share + 1;
  }
  if (IsSeparator(text[0])) return 1;
  if (length >= 3 && IsDriveLetter(text[0]) && text[1] == ':' && IsSeparator(text[2])) return 3;
  return 0;
}

// A lone leading separator (root 1) and a drive-relative "C:x" (root 0) both count as not
// qualified.
bool IsFullyQualifiedPath(const char* text, int length) {
  return PathRootLength(text, length) >= 2;
}

// With no root only the separators are merged; "." and ".." stay, since there is nothing to
// resolve them against.
void CanonicalPath(const char* text, int length, UtilStr* destination) {
  destination->Clear();
  if (!text || length <= 0) return;
  const int root = PathRootLength(text, length);
  if (root == 0) {
    // Runs of separators become one, as the system would read them.
    for (int start = 0; start < length;) {
      const int end = NextSeparator(text, length, start);
      destination->Append(text + start, end - start);
      if (end < length) destination->Append("\\", 1);
      start = end;
      while (start < length && IsSeparator(text[start])) ++start;
    }
    return;
  }
  AppendWithBackslashes(destination, text, root);
  // Lengths of the kept components' texts in destination, with their separators.
  const int rootLength = destination->mLength;
  // Empty and "." components are dropped, so a trailing separator after the root disappears too.
  for (int start = root; start < length;) {
    const int end = NextSeparator(text, length, start);
    const char* component = text + start;
    const int componentLength = end - start;
    start = end + 1;
    if (componentLength == 0 || IsComponent(component, componentLength, ".")) continue;
    if (IsComponent(component, componentLength, "..")) {
      if (destination->mLength > rootLength) {
        // For "C:\a\b" and "..": FindLastChar is 1-based, so the last backslash is at 4 and 6-4=2
        // bytes go, leaving "C:\a"; a separator inside the root is never cut past, so ".." at
        // "C:\" stays "C:\".
        const int lastSeparator = destination->FindLastChar('\\', destination->mLength) - 1;
        const int keep = lastSeparator < rootLength ? rootLength : lastSeparator;
        destination->Truncate(destination->mLength - keep);
      }
      continue;
    }
    if (destination->mLength > rootLength) destination->Append("\\", 1);
    destination->Append(component, componentLength);
  }
}

// False when the path cannot be qualified: drive-relative, or no fully qualified current folder.
bool AbsolutePath(const UtilStr& path, const char* currentFolder, UtilStr* destination) {
  const int root = PathRootLength(path.mText, path.mLength);
  if (root >= 2) {
    CanonicalPath(path.mText, path.mLength, destination);
    return true;
  }
  if (root == 0 && path.mLength >= 2 && IsDriveLetter(path.mText[0]) && path.mText[1] == ':') return false;
  const int folderLength = currentFolder ? int(std::strlen(currentFolder)) : 0;
  const int folderRoot = PathRootLength(currentFolder, folderLength);
  if (folderRoot < 2) return false;
  // A root-relative path lands on the folder's root, a relative one inside it.
  UtilStr joined(currentFolder, root == 1 ? folderRoot : folderLength);
  joined.Append("\\", 1);
  joined.Append(path.mText + root, path.mLength - root);
  CanonicalPath(joined.mText, joined.mLength, destination);
  return true;
}

// True for "\\.\" with any separators, and for "\\?\" followed by something that is neither "X:"
// nor "UNC"; a bare "\\?\" is false.
bool IsNamespacePath(const char* text, int length) {
  if (!text || length < 4) return false;
  if (IsSeparator(text[0]) && IsSeparator(text[1]) && text[2] == '.' && IsSeparator(text[3])) return true;
  if (!StartsWithLongPathPrefix(text, length)) return false;
  const char* rest = text + kLongPathPrefixLength;
  const int restLength = length - kLongPathPrefixLength;
  return restLength > 0 && !NamesDrive(rest, restLength) && !NamesShares(rest, restLength);
}

// Strips prefixes repeatedly: "\\?\UNC\?\C:\x" becomes "\\?\C:\x", then "C:\x". False, leaving
// destination untouched, when there is nothing to strip.
bool UnprefixedPath(const char* text, int length, UtilStr* destination) {
  if (!text || !StartsWithLongPathPrefix(text, length) || IsNamespacePath(text, length)) return false;
  UtilStr plain;
  do {
    const char* rest = text + kLongPathPrefixLength;
    const int restLength = length - kLongPathPrefixLength;
    // Built apart: rest may point into plain.
    UtilStr next;
    // "UNC\srv\sh" becomes "\\srv\sh": the four skipped bytes are "UNC" and its separator; a bare
    // "UNC" leaves just "\\".
    if (NamesShares(rest, restLength)) {
      next.Assign("\\\\", 2);
      if (restLength > 4) next.Append(rest + 4, restLength - 4);
    } else {
      next.Assign(rest, restLength);
    }
    plain = next;
    text = plain.mText;
    length = plain.mLength;
  } while (StartsWithLongPathPrefix(text, length) && !IsNamespacePath(text, length));
  *destination = plain;
  return true;
}

// Only qualified paths are trimmed. Each inner component loses one trailing dot, and the last
// loses every trailing dot and space: "C:\a.\b. ." becomes "C:\a\b".
void TrimComponentEnds(UtilStr* path) {
  const int root = PathRootLength(path->mText, path->mLength);
  if (root < 2) return;
  UtilStr trimmed(path->mText, root);
  for (int start = root; start < path->mLength;) {
    const int end = NextSeparator(path->mText, path->mLength, start);
    int componentEnd = end;
    if (end < path->mLength) {
      if (componentEnd > start && path->mText[componentEnd - 1] == '.') --componentEnd;
    } else {
      while (componentEnd > start &&
             (path->mText[componentEnd - 1] == '.' || path->mText[componentEnd - 1] == ' '))
        --componentEnd;
    }
    trimmed.Append(path->mText + start, componentEnd - start);
    if (end < path->mLength) trimmed.Append("\\", 1);
    start = end + 1;
  }
  if (trimmed.mLength != path->mLength) *path = trimmed;
}

// "C:\a" gives "\\?\C:\a"; "\\srv\sh\f" gives "\\?\UNC\srv\sh\f"; relative "x" with folder
// "\\?\C:\w" gives "\\?\C:\w\x".
bool LongPrefixedPath(const UtilStr& path, const char* currentFolder, UtilStr* destination) {
  if (IsNamespacePath(path.mText, path.mLength)) return false;
  UtilStr plain;
  if (!UnprefixedPath(path.mText, path.mLength, &plain)) plain = path;
  UtilStr folder;
  const int folderLength = currentFolder ? int(std::strlen(currentFolder)) : 0;
  if (!UnprefixedPath(currentFolder, folderLength, &folder)) folder.Assign(currentFolder, folderLength);
  UtilStr resolved;
  if (!AbsolutePath(plain, folder.mText, &resolved)) return false;
  // Separators made backslashes may have formed a prefix of their own.
  UtilStr mapped;
  if (UnprefixedPath(resolved.mText, resolved.mLength, &mapped)) resolved = mapped;
  // The second unprefixing can leave a relative or namespace path, which cannot take a prefix.
  if (!IsFullyQualifiedPath(resolved.mText, resolved.mLength) ||
      IsNamespacePath(resolved.mText, resolved.mLength))
    return false;
  TrimComponentEnds(&resolved);
  // A share path drops its leading two backslashes, which "\\?\UNC\" replaces.
  const bool share = IsUnc(resolved.mText, resolved.mLength);
  const int skipped = share ? 2 : 0;
  UtilStr prefixed(share ? kSharePrefix : kLongPathPrefix,
                   share ? kSharePrefixLength : kLongPathPrefixLength);
  prefixed.Append(resolved.mText + skipped, resolved.mLength - skipped);
  const int expected = (share ? kSharePrefixLength : kLongPathPrefixLength) + resolved.mLength - skipped;
  // A shorter result means an Append could not grow the text; the path is then reported as not
  // prefixable.
  if (prefixed.mLength != expected) return false;
  *destination = prefixed;
  return true;
}
