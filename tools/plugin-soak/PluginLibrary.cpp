/*
 * Loads the plug-in with LoadLibraryW, resolves its two COM server exports and makes objects
 * through the class factory. Unload frees the module and waits for it to leave the process,
 * checked by its file name.
 */
#include "PluginLibrary.h"

#include "platform/ComPtr.h"
#include "plugin/PluginIds.h"

bool PluginLibrary::Load(const std::wstring& path) {
  mModule.Reset(LoadLibraryW(path.c_str()));
  if (!mModule) return false;
  // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is kept
  // as the name.
  mName = path.substr(path.find_last_of(L"\\/") + 1);
  mGetClassObject = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(mModule.Get(), "DllGetClassObject")));
  mCanUnloadNow = reinterpret_cast<CanUnloadNowFn>(
      reinterpret_cast<void*>(GetProcAddress(mModule.Get(), "DllCanUnloadNow")));
  return mGetClassObject && mCanUnloadNow;
}

HRESULT PluginLibrary::CreateObject(IWMPEffects2** effects) const {
  *effects = nullptr;
  ComPtr<IClassFactory> factory;
  const HRESULT got = mGetClassObject(kClsidBC_WMP, IID_IClassFactory, factory.PutVoid());
  if (FAILED(got)) return got;
  return factory->CreateInstance(nullptr, __uuidof(IWMPEffects2), reinterpret_cast<void**>(effects));
}

HRESULT PluginLibrary::CanUnloadNow() const {
  return mCanUnloadNow();
}

bool PluginLibrary::Unload() {
  if (!mModule) return true;
  mModule.Reset();
  // A stopped pacing thread holds a reference of its own until its last
  // instruction, and may still be ending after the last release.
  for (int wait = 0; wait < 500 && GetModuleHandleW(mName.c_str()) != nullptr; ++wait) Sleep(10);
  return GetModuleHandleW(mName.c_str()) == nullptr;
}
