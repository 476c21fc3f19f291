// BC_WMP.x64.dll loaded as COM loads an in-process server: LoadLibrary, the
// class object from DllGetClassObject, DllCanUnloadNow before FreeLibrary.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Win32Resources.h"
#include "plugin/WmpEffects.h"

class PluginLibrary {
 public:
  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool Load(const std::wstring& path);
  // A new visualization object through the class factory, which is released again.
  HRESULT CreateObject(IWMPEffects2** effects) const;
  HRESULT CanUnloadNow() const;
  // Frees the library; true when it has left the process (within 5 s).
  bool Unload();

 private:
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

  UniqueModule mModule;
  std::wstring mName;
  GetClassObjectFn mGetClassObject = nullptr;
  CanUnloadNowFn mCanUnloadNow = nullptr;
};
