// The module as a COM server: its handle, its lock count and its class table
// with one cached class factory per class. Behind the four exports of the DLL.
#pragma once

#include <windows.h>

#include <string>

class PluginModule {
 public:
  // From the DLL's entry point.
  static void Attach(HMODULE module);
  static void Detach();
  // Null until attached (the plug-in code then runs inside a test program).
  static HMODULE Handle();
  // The module's full path; empty when not attached.
  static std::wstring Path();

  // The module's lock count (ModuleLock): one per live object, per
  // LockServer(TRUE), per client holding the class factory, and per piece of
  // work still running in the module.
  static void Lock();
  static void Unlock();
  static LONG LockCount();

  static HRESULT CanUnloadNow();
  static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
};
