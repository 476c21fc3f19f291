// The names of the plug-in's own album-art copies in the user's temporary
// folder: "Lumatide Art <process id>-<serial>.<extension>", both numbers in
// plain decimal and the extension one of the few the plug-in writes. A name
// that only looks similar belongs to someone else.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ArtFileNames {

inline constexpr wchar_t kPrefix[] = L"Lumatide Art ";
// A copy while it is being written.
inline constexpr wchar_t kPartialExtension[] = L".part";

std::wstring Compose(DWORD processId, uint32_t serial, const wchar_t* extension);
// The URL's own picture extension when it is one the plug-in writes (an
// engine may go by it to tell a PNG from a JPEG), else ".jpg".
const wchar_t* PictureExtensionOf(const wchar_t* url);
// True, with the maker's process id, only for a whole name that Compose
// can make with an extension the plug-in writes.
bool Parse(const wchar_t* name, DWORD* processId);

}  // namespace ArtFileNames
