/*
 * Lists the effects registered under the HKLM MediaPlayer Effects key. Each subkey that has a
 * Properties subkey becomes an InstalledEffect holding its name, description and class-id text,
 * plus the parsed CLSID when that text parses. FindInstalledEffect reads the registry again on
 * every call and matches the subkey name or the display name, ignoring case.
 */
#include "EffectCatalog.h"

#include <objbase.h>

#include <cwchar>

#include "platform/Win32Resources.h"

namespace player_sim {
namespace {

constexpr wchar_t kEffectsKey[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Objects\\Effects";

std::wstring ReadString(HKEY key, const wchar_t* value) {
  wchar_t buffer[1024];
  // One wchar_t less than the buffer is offered, so the terminator written below always has room,
  // even for a stored string that lacks one.
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    // Missing values, values too large for the buffer and non-string types all read as an empty
    // string.
    return {};
  }
  buffer[bytes / sizeof(wchar_t)] = L'\0';
  return buffer;
}

}  // namespace

std::vector<InstalledEffect> ListInstalledEffects() {
  std::vector<InstalledEffect> effects;
  UniqueRegistryKey root;
  // Without the Effects key the list is empty, not an error.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEffectsKey, 0, KEY_READ, root.Put()) != ERROR_SUCCESS)
    return effects;
  for (DWORD index = 0;; ++index) {
    wchar_t subkey[256];
    // Reset on every pass because RegEnumKeyExW overwrites it with the length of the name it
    // returned.
    DWORD length = 256;
    const LONG status = RegEnumKeyExW(root.Get(), index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A subkey that fails to enumerate, such as one with a name too long for the buffer, is
    // skipped while the index still advances.
    if (status != ERROR_SUCCESS) continue;
    UniqueRegistryKey properties;
    const std::wstring propertiesPath = std::wstring(subkey) + L"\\Properties";
    // Subkeys without a Properties subkey are left out of the list.
    if (RegOpenKeyExW(root.Get(), propertiesPath.c_str(), 0, KEY_READ, properties.Put()) != ERROR_SUCCESS)
      continue;
    InstalledEffect effect;
    effect.key = subkey;
    effect.name = ReadString(properties.Get(), L"name");
    effect.description = ReadString(properties.Get(), L"description");
    effect.classIdText = ReadString(properties.Get(), L"classid");
    CLSID classId{};
    // classId stays unset when the text is empty or does not parse, while classIdText keeps what
    // was read.
    if (!effect.classIdText.empty() && SUCCEEDED(CLSIDFromString(effect.classIdText.c_str(), &classId))) {
      effect.classId = classId;
    }
    effects.push_back(std::move(effect));
  }
  return effects;
}

std::optional<InstalledEffect> FindInstalledEffect(const std::wstring& wanted) {
  // The first effect in enumeration order whose key or name matches wins.
  for (InstalledEffect& effect : ListInstalledEffects()) {
    if (_wcsicmp(effect.key.c_str(), wanted.c_str()) == 0 ||
        _wcsicmp(effect.name.c_str(), wanted.c_str()) == 0) {
      return std::move(effect);
    }
  }
  return std::nullopt;
}

}  // namespace player_sim
