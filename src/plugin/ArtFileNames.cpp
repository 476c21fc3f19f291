/*
 * Composes and strictly parses the names of the plug-in's album-art files. Parse reverses Compose:
 * it checks the prefix, reads the process id and the serial with ParseNumber around a dash, then
 * passes the whole rest of the name to IsWrittenExtension. PictureExtensionOf chooses a copy's
 * extension from its source URL.
 */
#include "plugin/ArtFileNames.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr const wchar_t* kPictureExtensions[] = {L".jpg", L".jpeg", L".png", L".gif", L".bmp"};

bool IsAsciiDigit(wchar_t unit) {
  return unit >= L'0' && unit <= L'9';
}

// Decimal digits as Compose writes them: no sign, no leading zero, at most
// limit; text moves past them.
bool ParseNumber(const wchar_t** text, uint64_t limit, uint64_t* value) {
  const wchar_t* at = *text;
  // No leading zero, so each number has one spelling: "0123" fails and "123" passes.
  if (!IsAsciiDigit(*at) || *at == L'0') return false;
  uint64_t number = 0;
  for (; IsAsciiDigit(*at); ++at) {
    number = number * 10 + uint64_t(*at - L'0');
    if (number > limit) return false;
  }
  *value = number;
  *text = at;
  return true;
}

bool IsWrittenExtension(const wchar_t* text) {
  if (std::wcscmp(text, ArtFileNames::kPartialExtension) == 0) return true;
  for (const wchar_t* extension : kPictureExtensions) {
    if (std::wcscmp(text, extension) == 0) return true;
  }
  return false;
}

}  // namespace

std::wstring ArtFileNames::Compose(DWORD processId, uint32_t serial, const wchar_t* extension) {
  return kPrefix + std::to_wstring(processId) + L"-" + std::to_wstring(serial) + extension;
}

const wchar_t* ArtFileNames::PictureExtensionOf(const wchar_t* url) {
  const wchar_t* end = url + std::wcscspn(url, L"?#");
  const wchar_t* dot = end;
  while (dot > url && dot[-1] != L'.' && dot[-1] != L'/' && dot[-1] != L'\\') --dot;
  if (dot > url && dot[-1] == L'.') {
    // The length includes the dot: ".PNG" gives 4, matches ".png" and returns the table's
    // spelling.
    const size_t length = size_t(end - dot) + 1;
    for (const wchar_t* extension : kPictureExtensions) {
      if (std::wcslen(extension) == length && _wcsnicmp(dot - 1, extension, length) == 0) return extension;
    }
  }
  return kPictureExtensions[0];
}

bool ArtFileNames::Parse(const wchar_t* name, DWORD* processId) {
  const size_t prefixLength = std::size(kPrefix) - 1;
  if (!name || std::wcsncmp(name, kPrefix, prefixLength) != 0) return false;
  const wchar_t* at = name + prefixLength;
  uint64_t maker = 0;
  uint64_t serial = 0;
  // The rest must equal an extension exactly. So kPrefix + "12-3.png.bak" fails, and kPrefix +
  // "12-3.png" yields 12.
  if (!ParseNumber(&at, MAXDWORD, &maker) || *at++ != L'-' || !ParseNumber(&at, UINT32_MAX, &serial) ||
      !IsWrittenExtension(at))
    return false;
  *processId = DWORD(maker);
  return true;
}
