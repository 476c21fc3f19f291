// The module as the player's COM runtime sees it, registered and created by
// class id: while the last release still tears the engine down, the
// module's DllCanUnloadNow says S_FALSE, and the player's idle unloading,
// run from a message loop inside the engine's Destroy, leaves the module
// mapped. Once the object is gone the same unloading frees it.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "InstalledProduct.h"
#include "PluginTestSupport.h"
#include "TestEngineControl.h"
#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"
#include "plugin/PluginIds.h"
#include "plugin/WmpEffects.h"

namespace {

using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
using ServerFn = HRESULT(STDAPICALLTYPE*)();

HRESULT CallExport(const wchar_t* module, const char* name) {
  const UniqueModule loaded(LoadLibraryW(module));
  if (!loaded) return HRESULT_FROM_WIN32(GetLastError());
  const auto function =
      reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(loaded.Get(), name)));
  return function ? function() : E_NOINTERFACE;
}

// What the player's side saw while the engine's Destroy ran.
struct DuringDestroy {
  CanUnloadNowFn canUnloadNow = nullptr;
  std::vector<HRESULT> canUnloadAnswers;
  bool idleUnloadingRan = false;
  bool mappedAfterIdleUnloading = false;
};
DuringDestroy gSeen;

void OnEngineCall(void*, const TestEngineCall* call) {
  if (call->kind == kTestEngineDestroy && gSeen.canUnloadNow)
    gSeen.canUnloadAnswers.push_back(gSeen.canUnloadNow());
}

// A window of the player's thread whose WM_APP is the player's idle handler.
LRESULT CALLBACK IdleHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
  CoFreeUnusedLibrariesEx(0, 0);
  gSeen.idleUnloadingRan = true;
  gSeen.mappedAfterIdleUnloading = GetModuleHandleW(BC_PLUGIN_MODULE) != nullptr;
  return 0;
}

DWORD WINAPI SendIdleMessage(void* window) {
  SendNotifyMessageW(static_cast<HWND>(window), WM_APP, 0, 0);
  return 0;
}

class ComApartment {
 public:
  ComApartment() : mResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(mResult)) CoUninitialize();
  }

 private:
  HRESULT mResult;
};

TEST(ModuleUnloadTest, TheLastReleaseKeepsTheModuleUntilTheEngineIsGone) {
  ASSERT_EQ(CallExport(BC_PLUGIN_MODULE, "DllRegisterServer"), S_OK);
  const ComApartment apartment;
  const InstalledProduct product(L"TestEngine.dll");
  ASSERT_TRUE(product.IsInstalled());
  // The host loads the same file, so this binds the engine it will run.
  const UniqueModule engineModule(LoadLibraryW(product.EnginePath(L"TestEngine.dll").c_str()));
  TestEngineControl engine;
  ASSERT_TRUE(engine.Bind(engineModule.Get()));
  engine.Reset();
  engine.SetObserver(&OnEngineCall, nullptr);
  engine.ServeSentMessagesInDestroy(1);

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &IdleHandler;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"BCIdleHandler";
  RegisterClassW(&windowClass);
  const UniqueWindow idleWindow(CreateWindowExW(0, L"BCIdleHandler", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                                nullptr, GetModuleHandleW(nullptr), nullptr));
  const TestWindow pane(100, 100, 320, 240);

  ComPtr<IWMPEffects2> effects;
  ASSERT_EQ(CoCreateInstance(kClsidBC_WMP, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWMPEffects2),
                             effects.PutVoid()),
            S_OK);
  gSeen = DuringDestroy{};
  gSeen.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(BC_PLUGIN_MODULE), "DllCanUnloadNow")));
  ASSERT_NE(gSeen.canUnloadNow, nullptr);
  ASSERT_EQ(effects->Create(pane.Get()), S_OK);
  TimedLevel levels = UniformLevels(200, 10);
  for (int call = 0; call < 2 * PluginObject::kPlayerRestartDelay; ++call)
    effects->RenderWindowed(&levels, FALSE);
  ASSERT_EQ(engine.CallsOf(kTestEngineCreate).size(), 1u);

  // The idle message waits in the queue until the engine's Destroy serves it.
  const UniqueKernelHandle sender(CreateThread(nullptr, 0, &SendIdleMessage, idleWindow.Get(), 0, nullptr));
  ASSERT_TRUE(sender);
  WaitForSingleObject(sender.Get(), INFINITE);
  effects.Reset();

  engine.SetObserver(nullptr, nullptr);
  EXPECT_EQ(engine.CallsOf(kTestEngineDestroy).size(), 1u);
  EXPECT_EQ(gSeen.canUnloadAnswers, std::vector<HRESULT>{S_FALSE})
      << "DllCanUnloadNow inside the engine's Destroy";
  EXPECT_TRUE(gSeen.idleUnloadingRan);
  EXPECT_TRUE(gSeen.mappedAfterIdleUnloading) << "the player's idle unloading freed a module still at work";

  // Work that ends on a thread of its own may finish just after the release.
  bool unloaded = false;
  for (int attempt = 0; attempt < 500 && !unloaded; ++attempt) {
    CoFreeUnusedLibrariesEx(0, 0);
    unloaded = GetModuleHandleW(BC_PLUGIN_MODULE) == nullptr;
    if (!unloaded) Sleep(10);
  }
  EXPECT_TRUE(unloaded) << "the module stayed after its last object";
  EXPECT_EQ(CallExport(BC_PLUGIN_MODULE, "DllUnregisterServer"), S_OK);
}

}  // namespace
