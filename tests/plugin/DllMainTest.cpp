// Loads a module built from the product's entry points and runtime, with one
// more export that tells whether the trace set-up has run: it must wait for
// the first class request, since the loader lock forbids it inside DllMain.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>

#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"
#include "plugin/PluginIds.h"

namespace {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace

TEST(DllMainTest, TraceSetUpWaitsForTheFirstClassRequest) {
  UniqueModule probe(LoadLibraryW((ProgramFolder() + L"\\plugin_load_probe.dll").c_str()));
  ASSERT_TRUE(probe) << GetLastError();
  using SetUpDone = BOOL(WINAPI*)();
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto setUpDone = reinterpret_cast<SetUpDone>(
      reinterpret_cast<void*>(GetProcAddress(probe.Get(), "ProbeTraceSetUpDone")));
  const auto getClassObject = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(probe.Get(), "DllGetClassObject")));
  ASSERT_TRUE(setUpDone && getClassObject);

  EXPECT_FALSE(setUpDone()) << "the set-up ran while the module loaded";
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject(kClsidBC_WMP, IID_IClassFactory, factory.PutVoid()), S_OK);
  EXPECT_TRUE(setUpDone());
  factory.Reset();
  EXPECT_TRUE(FreeLibrary(probe.Release()));
}
