/*
 * Creates a top-level window of the calling thread and forwards its messages to whichever
 * EngineHost was last routed to it, kept in the window's GWLP_USERDATA slot. Messages the host
 * marks handled return its result. All others go to DefWindowProcW, as does every message while no
 * host is routed, including those sent during creation.
 */
#include "MeasureWindow.h"

#include "host/EngineHost.h"

namespace {

constexpr wchar_t kClassName[] = L"BCHostMeasureWindow";

}  // namespace

MeasureWindow::MeasureWindow() {
  WNDCLASSW windowClass{};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = &MeasureWindow::Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);
  mWindow.Reset(CreateWindowExW(0, kClassName, L"host measure", WS_OVERLAPPEDWINDOW, 10, 10, 320, 240,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

MeasureWindow::~MeasureWindow() {
  // Clearing the route keeps messages sent while the window is destroyed away from a host.
  Route(nullptr);
}

void MeasureWindow::Route(EngineHost* host) {
  SetWindowLongPtrW(mWindow.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
}

LRESULT CALLBACK MeasureWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<EngineHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host) {
    bool handled = false;
    const int64_t result = host->HandleWindowMessage(message, wParam, lParam, &handled);
    if (handled) return LRESULT(result);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
