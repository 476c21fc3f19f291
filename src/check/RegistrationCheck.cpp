/*
 * Follows the registry as the player of this bitness does: the effect key that makes the player
 * list Lumatide, the class key naming the module file, creation of the class through COM, and the
 * type library. The effect key and the class key each end the chain on failure. A failed creation
 * sets the verdict, but the type library is still looked at, and it never causes a stop itself.
 * ReadRegistryText returns a string value or a reason to show, so callers report either.
 */
#include "check/RegistrationCheck.h"

#include <ole2.h>

#include <cstdio>
#include <string>

#include "check/CheckReport.h"
#include "check/ConsoleText.h"
#include "check/ErrorText.h"
#include "check/ModuleFile.h"
#include "check/PlayerBitness.h"
#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"
#include "plugin/PluginIds.h"
#include "plugin/PluginRegistryKeys.h"
#include "plugin/PluginVersion.h"

namespace {

constexpr wchar_t kEffectPropertiesKey[] = BC_EFFECT_KEY L"\\Properties";
constexpr wchar_t kServerKey[] = BC_CLASS_KEY L"\\InprocServer32";
constexpr char kReregister[] =
    "install the plug-in package again (or run regsvr32 on the module as administrator).";

// A string value as the registry holds it; the error explains a failure.
struct RegistryText {
  // found is true only when the value was read as a string; otherwise problem says why.
  bool found = false;
  std::wstring text;
  std::string problem;
};

RegistryText ReadRegistryText(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view = 0) {
  RegistryText result;
  UniqueRegistryKey key;
  // view adds KEY_WOW64_32KEY or KEY_WOW64_64KEY to read the other bitness's view; 0 reads this
  // process's own view.
  LSTATUS status = RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, key.Put());
  if (status != ERROR_SUCCESS) {
    result.problem = status == ERROR_FILE_NOT_FOUND ? "no such key" : SystemErrorText(status);
    return result;
  }
  DWORD type = 0;
  DWORD bytes = 0;
  // This first query only sizes the value, so its type is known before any text is fetched.
  status = RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &bytes);
  if (status != ERROR_SUCCESS) {
    result.problem = status == ERROR_FILE_NOT_FOUND ? "no such value" : SystemErrorText(status);
    return result;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    result.problem = "a value of type " + std::to_string(type) + ", not a string";
    return result;
  }
  // One extra character makes room for a terminator, since a stored string need not end in one;
  // the cut below stops at the first null within what was written.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  status = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
  if (status != ERROR_SUCCESS) {
    result.problem = SystemErrorText(status);
    return result;
  }
  text.resize(wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
  if (type == REG_EXPAND_SZ) {
    wchar_t expanded[MAX_PATH * 4];
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, MAX_PATH * 4);
    // A zero result is a failure, and a result above the buffer's size is the size it would need,
    // so both count as not expanded.
    if (length == 0 || length > MAX_PATH * 4) {
      result.problem = "a path whose variables do not expand";
      return result;
    }
    text = expanded;
  }
  result.found = true;
  result.text = text;
  return result;
}

std::string Quoted(const std::wstring& text) {
  return "\"" + Narrow(text) + "\"";
}

// The effect key: what makes the player list Lumatide at all.
bool CheckEffectKey(CheckReport& report) {
  const RegistryText classId = ReadRegistryText(HKEY_LOCAL_MACHINE, kEffectPropertiesKey, L"classid");
  const std::string lookedAt = "HKLM\\" + Narrow(kEffectPropertiesKey) + " classid";
  // The key is opened on its own, apart from the classid read, so a key that is present without
  // its value is told apart from no key at all.
  UniqueRegistryKey properties;
  const bool listed = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEffectPropertiesKey, 0, KEY_QUERY_VALUE,
                                    properties.Put()) == ERROR_SUCCESS;
  if (!listed) {
    report.Line(lookedAt, "no such key", std::string("The ") + kOwnPlayer + " does not list Lumatide.");
    // Looks in the other bitness's view; a classid there means the other player lists Lumatide.
    const bool otherView =
        ReadRegistryText(HKEY_LOCAL_MACHINE, kEffectPropertiesKey, L"classid", kOtherView).found;
    if (otherView) {
      report.Line("the same key for the " + std::string(kOtherPlayer), "present",
                  std::string("Lumatide is registered for the ") + kOtherPlayer + " only.");
      report.Stop(
          Verdict::kNotListed, std::string("it is registered for the ") + kOtherPlayer + " only",
          std::string("install the plug-in package of this Windows (the x64 package on 64-bit Windows "
                      "serves both players), or use Lumatide in the ") +
              kOtherPlayer + " and run " + kOtherCheck + ".");
    } else {
      report.Stop(Verdict::kNotListed, "the plug-in is not registered", kReregister);
    }
    return false;
  }
  if (!classId.found) {
    report.Line(lookedAt, classId.problem,
                "The player lists Lumatide but cannot tell which class to create.");
    report.Stop(Verdict::kBlackPane, "the effect key has no class id", kReregister);
    return false;
  }
  CLSID parsed{};
  // An unparsable string and a valid id of another class are both reported as another class.
  if (FAILED(CLSIDFromString(classId.text.c_str(), &parsed)) || !IsEqualCLSID(parsed, kClsidBC_WMP)) {
    report.Line(lookedAt, Quoted(classId.text),
                std::string("Not Lumatide's class id ") + Narrow(kClsidBC_WMPText) + ".");
    report.Stop(Verdict::kBlackPane, "the effect key names another class", kReregister);
    return false;
  }
  report.Line(lookedAt, Quoted(classId.text), std::string("The ") + kOwnPlayer + " lists Lumatide.");
  return true;
}

// The class key and the file it names: what the player loads.
bool CheckServerFile(CheckReport& report) {
  // nullptr reads the key's default value, which names the module.
  const RegistryText server = ReadRegistryText(HKEY_CLASSES_ROOT, kServerKey, nullptr);
  const std::string lookedAt = "HKCR\\" + Narrow(kServerKey);
  if (!server.found) {
    report.Line(lookedAt, server.problem, "The player cannot find the plug-in's module.");
    report.Stop(Verdict::kBlackPane, "the class key names no module", kReregister);
    return false;
  }
  report.Line(lookedAt, Quoted(server.text));
  const DWORD attributes = GetFileAttributesW(server.text.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    report.Line("that file", attributes == INVALID_FILE_ATTRIBUTES ? "missing" : "a folder",
                "An update or a clean-up may have moved it.");
    report.Stop(Verdict::kBlackPane, "the registered module " + Quoted(server.text) + " is missing",
                kReregister);
    return false;
  }
  const ModuleMachine machine = ReadModuleMachine(server.text);
  const std::string version = ReadFileVersion(server.text);
  report.Line("that file", std::string(MachineName(machine)) + ", file version " +
                               (version.empty() ? std::string("none") : version));
  // Any machine other than this build's own stops here, including an unreadable file or one that
  // is not a module.
  if (machine != OwnMachine()) {
    report.Stop(Verdict::kBlackPane,
                "the registered module is " + std::string(MachineName(machine)) + ", not a module for the " +
                    kOwnPlayer,
                std::string("register ") + kOwnModuleName + " for this player: " + kReregister);
    return false;
  }
  return true;
}

// Created as the player creates it; the object does not start the engine.
void CheckCreation(CheckReport& report) {
  // CoCreateInstance goes through the same class key the player uses, so this tests loading the
  // module, not just the registry entries.
  ComPtr<IUnknown> object;
  const HRESULT result = CoCreateInstance(kClsidBC_WMP, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(object.Put()));
  char code[16];
  // Shown as eight hex digits, e.g. 0x80040154 for a class that is not registered.
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  if (FAILED(result)) {
    report.Line("creating the class", std::string("failed, ") + code,
                "The player cannot create the plug-in either.");
    report.Stop(Verdict::kBlackPane, std::string("the plug-in cannot be created (") + code + ")",
                kReregister);
    return;
  }
  report.Line("creating the class", "created", "The player can create the plug-in.");
}

void CheckTypeLibrary(CheckReport& report) {
  UniqueBstr path;
  const HRESULT result =
      QueryPathOfRegTypeLib(kLibidBC_WMPLib, BC_VERSION_MAJOR, BC_VERSION_MINOR, LANG_NEUTRAL, path.Put());
  const std::string lookedAt = "type library " + Narrow(kLibidBC_WMPLibText) + " " +
                               std::to_string(BC_VERSION_MAJOR) + "." + std::to_string(BC_VERSION_MINOR) +
                               " for this bitness";
  if (FAILED(result)) {
    report.Line(lookedAt, "not registered",
                "The player does not need it to draw; registration is incomplete.");
    return;
  }
  report.Line(lookedAt, Quoted(path.Get()));
}

}  // namespace

void CheckRegistration(CheckReport& report) {
  // Later parts depend on earlier ones: the effect key must name Lumatide's class before its
  // module is looked at, and the module must exist and be for this processor before creation is
  // tried.
  if (!CheckEffectKey(report)) return;
  if (!CheckServerFile(report)) return;
  CheckCreation(report);
  CheckTypeLibrary(report);
}
