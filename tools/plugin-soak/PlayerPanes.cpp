/*
 * Opens kCount popup panes of one registered class, each holding a pointer to its PlayerPanes in
 * GWLP_USERDATA. PaneProc reads that pointer back and offers every message to the router with the
 * stored context. Pump drains the calling thread's queue so the panes get their messages.
 */
#include "PlayerPanes.h"

namespace {

constexpr wchar_t kPaneClass[] = L"BCPluginSoakPane";

}  // namespace

PlayerPanes::PlayerPanes(Router router, void* context) : mRouter(router), mContext(context) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &PlayerPanes::PaneProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kPaneClass;
  RegisterClassW(&windowClass);
  for (int i = 0; i < kCount; ++i) {
    mPanes[size_t(i)] = CreateWindowExW(0, kPaneClass, L"", WS_POPUP, 20 + 40 * i, 20, 320, 240, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set only after creation, so messages sent during CreateWindowExW find no owner and go
    // straight to DefWindowProcW.
    if (mPanes[size_t(i)]) SetWindowLongPtrW(mPanes[size_t(i)], GWLP_USERDATA, LONG_PTR(this));
  }
}

PlayerPanes::~PlayerPanes() {
  for (HWND pane : mPanes) {
    if (!pane) continue;
    // Cleared first, so the messages DestroyWindow sends no longer reach the router of an object
    // being torn down.
    SetWindowLongPtrW(pane, GWLP_USERDATA, 0);
    DestroyWindow(pane);
  }
}

bool PlayerPanes::Created() const {
  for (HWND pane : mPanes) {
    if (!pane) return false;
  }
  return true;
}

void PlayerPanes::Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK PlayerPanes::PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PlayerPanes*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (self && self->mRouter(self->mContext, window, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}
