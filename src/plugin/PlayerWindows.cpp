/*
 * Finds the player's windows by class name. Insets come from the layered control bars overlapping
 * the engine's window, measured in screen coordinates and reduced by InsetsCalculator. Full screen
 * is toggled by posting Alt+Enter to the main window.
 */
#include "plugin/PlayerWindows.h"

#include <cstring>

#include "runtime/ResultCodes.h"

namespace {

constexpr const char* kOverlayClasses[] = {"WMP Skin Host", "CWmpControlCntr"};
constexpr char kMainWindowClass[] = "WMPlayerApp";
constexpr int kClassNameChars = 256;

// A window counts as a control bar only if it is layered and has one of the overlay classes. A
// window whose info or class name cannot be read does not count.
bool IsOverlayCandidate(HWND window) {
  WINDOWINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetWindowInfo(window, &info) || !(info.dwExStyle & WS_EX_LAYERED)) return false;
  char className[kClassNameChars] = {};
  if (GetClassNameA(window, className, kClassNameChars - 1) == 0) return false;
  for (const char* overlayClass : kOverlayClasses) {
    if (std::strcmp(className, overlayClass) == 0) return true;
  }
  return false;
}

ScreenRect ToScreenRect(const RECT& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

bool PlayerWindows::ComputeInsets(HWND engineWindow, bool mediaCenter, InsetsRecord* insets) {
  if (!engineWindow || !insets) return false;
  const HWND root = GetAncestor(engineWindow, GA_ROOT);
  RECT windowRect;
  if (!root || !GetWindowRect(engineWindow, &windowRect)) return false;

  InsetsCalculator calculator(ToScreenRect(windowRect));
  // root is top-level, so this walks every top-level window from the top of the z-order, not only
  // the player's. An overlay whose rectangle cannot be read is skipped.
  for (HWND window = GetWindow(root, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (!IsOverlayCandidate(window)) continue;
    RECT overlayRect;
    if (GetWindowRect(window, &overlayRect)) calculator.ConsiderOverlay(ToScreenRect(overlayRect));
  }
  *insets = calculator.Finish(mediaCenter);
  return true;
}

int32_t PlayerWindows::ToggleFullScreen() {
  const HWND player = FindWindowA(kMainWindowClass, nullptr);
  if (!IsWindow(player)) return kErrSystem;
  SetForegroundWindow(player);
  // As the keyboard delivers Alt+Enter: one repeat, Enter's scan code and the
  // Alt context bit, without which a window does not read it as Alt+Enter.
  constexpr LPARAM kEnterScanCode = 0x1C;
  // Worked out: 1 | 0x1C << 16 | 1 << 29 gives 0x201C0001.
  constexpr LPARAM kAltEnter = 1 | kEnterScanCode << 16 | LPARAM(1) << 29;
  PostMessageA(player, WM_SYSKEYDOWN, VK_RETURN, kAltEnter);
  return kOk;
}
