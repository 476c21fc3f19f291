// Resolving path text the way Win32 would, for paths that carry the
// long-path prefix: the prefix tells the system to take them literally, so
// everything Win32 would do to the text has to be done before it is added.
#pragma once

#include "text/UtilStr.h"

// Length of the part that ".." never climbs above: "X:\", a UNC
// "\\server\share\" (its separator included when present) or a lone leading
// backslash. 0 for a relative path and for a drive-relative one ("X:name").
int PathRootLength(const char* text, int length);

// A drive root or UNC path: nothing outside the text is needed to find it.
bool IsFullyQualifiedPath(const char* text, int length);

// Slashes become backslashes and runs of separators one. In a rooted path
// "." components go and ".." takes the component before it, never the root;
// a relative path keeps its dots, since only the current folder resolves them.
void CanonicalPath(const char* text, int length, UtilStr* destination);

// The fully qualified, canonical form: a relative path is joined to
// currentFolder, a root-relative one to that folder's root. False when the
// path cannot be made absolute this way (drive-relative, or a current folder
// that is not fully qualified); the destination is then unchanged.
bool AbsolutePath(const UtilStr& path, const char* currentFolder, UtilStr* destination);

// A path in the system's own namespaces, which it takes as written: a
// device path ("\\.\...") or a long-path-prefixed one that names neither a
// drive nor a share ("\\?\Volume{...}\...").
bool IsNamespacePath(const char* text, int length);

// The plain form of a long-path-prefixed drive or share path: "\\?\X:..."
// loses the prefix, "\\?\UNC\server\..." becomes "\\server\...", repeatedly.
// False, with the destination unchanged, when there is nothing to map.
bool UnprefixedPath(const char* text, int length, UtilStr* destination);

// What Win32 drops from a fully qualified path before it reaches the file
// system: one trailing dot of each folder name, and every trailing dot and
// space of the last name. The root is never touched.
void TrimComponentEnds(UtilStr* path);

// The text that names path's file under the long-path prefix: "\\?\X:\..."
// for a drive path, "\\?\UNC\server\share\..." for a share, after a relative
// path is joined to currentFolder (either may be prefixed already) and the
// component ends are trimmed. False, with the destination unchanged, for a
// path that cannot be qualified that way or lies in a system namespace.
bool LongPrefixedPath(const UtilStr& path, const char* currentFolder, UtilStr* destination);
