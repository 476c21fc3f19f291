// Resolving path text the way Win32 would, for paths that carry the
// long-path prefix: the prefix tells the system to take them literally.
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
