// The DLL's entry point and its four exports.
#include <windows.h>

#include <string>

#include "plugin/ComBoundary.h"
#include "plugin/PluginModule.h"
#include "plugin/PluginRegistration.h"

// Runs under the loader lock: only bookkeeping here, no shell, user32 or
// library calls (the trace set-up waits for the first class request).
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    PluginModule::Attach(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    PluginModule::Detach();
  }
  return TRUE;
}

STDAPI DllCanUnloadNow() {
  return PluginModule::CanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GuardedCall([&] { return PluginModule::GetClassObject(clsid, iid, object); });
}

// Both post the rescan broadcast whatever their result.
STDAPI DllRegisterServer() {
  const HRESULT result = GuardedCall([] {
    const std::wstring path = PluginModule::Path();
    return path.empty() ? E_FAIL : PluginRegistration::Register(path.c_str());
  });
  PluginRegistration::BroadcastPluginChange();
  return result;
}

STDAPI DllUnregisterServer() {
  const HRESULT result = GuardedCall([] { return PluginRegistration::Unregister(); });
  PluginRegistration::BroadcastPluginChange();
  return result;
}
