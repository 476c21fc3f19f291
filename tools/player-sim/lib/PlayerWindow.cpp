/*
 * Creates and runs the simulated player's windows: a main frame with a status strip at the bottom,
 * a child pane for the visualization, and an optional layered bar kept over the bottom of the
 * pane. The main and pane procedures find their PlayerWindow through the pointer that Create
 * passes and that is stored at WM_NCCREATE. Pane messages go to the listener first, and only the
 * ones it declines get the default handling here. Player keys from either window become listener
 * calls. The pane also counts marked pacing messages, recording the first and last times and the
 * last answer, for the session's summary.
 */
#include "PlayerWindow.h"

#include <chrono>

namespace player_sim {
namespace {

constexpr wchar_t kPaneClass[] = L"PlayerSimVisualizationPane";
// Bar opacity out of 255.
constexpr BYTE kSkinBarAlpha = 200;
// Seconds moved by one Left or Right key.
constexpr double kSeekSeconds = 5.0;

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

// If a class of this name already exists in the module, its existing registration is kept as is.
bool RegisterOnce(const wchar_t* name, WNDPROC procedure, HBRUSH background, UINT style) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(Instance(), name, &existing)) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = style;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = Instance();
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

template <typename Owner>
Owner* OwnerOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

// Zero is the first call's time; the static start is shared by all callers, so only differences
// matter.
double MonotonicSeconds() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Released overlay first and main last, the reverse of creation order.
PlayerWindow::~PlayerWindow() {
  mOverlay.Reset();
  mPane.Reset();
  mMain.Reset();
}

bool PlayerWindow::Create(const PlayerWindowLayout& layout) {
  // Clears any earlier windows so that Create can be repeated.
  mOverlay.Reset();
  mPane.Reset();
  mMain.Reset();
  // Set before each step, so a false return leaves it naming the failed step; it is cleared on
  // success.
  mFailedStep = "window classes";
  if (!RegisterOnce(kPlayerMainClass, &PlayerWindow::MainProc, GetSysColorBrush(COLOR_BTNFACE), 0) ||
      !RegisterOnce(kPaneClass, &PlayerWindow::PaneProc, nullptr, CS_DBLCLKS) ||
      !RegisterOnce(kSkinHostClass, &PlayerWindow::OverlayProc, nullptr, 0)) {
    return false;
  }
  mFailedStep = "main window";
  // The window size comes from the client size: the pane plus the status strip. For example,
  // 800x450 needs an 800x480 client before the frame is added.
  RECT frame{0, 0, layout.paneWidth, layout.paneHeight + kStatusStripHeight};
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  mMain.Reset(CreateWindowExW(0, kPlayerMainClass, layout.title.c_str(), style, 40, 40,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              Instance(), this));
  if (!mMain) return false;
  mFailedStep = "visualization pane";
  mPane.Reset(CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                              layout.paneWidth, layout.paneHeight, mMain.Get(), nullptr, Instance(), this));
  if (!mPane) return false;
  if (layout.skinOverlay) {
    mFailedStep = "skin bar";
    // A popup owned by the main window, so it stays above it. The tool-window and no-activate
    // styles keep it off the taskbar and stop it from taking activation.
    mOverlay.Reset(CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kSkinHostClass, L"",
                                   WS_POPUP, 0, 0, layout.paneWidth, kSkinBarHeight, mMain.Get(), nullptr,
                                   Instance(), this));
    if (!mOverlay) return false;
    SetLayeredWindowAttributes(mOverlay.Get(), 0, kSkinBarAlpha, LWA_ALPHA);
  }
  ShowWindow(mMain.Get(), SW_SHOWNORMAL);
  // Laid out after showing, so the pane and bar follow the real client size; the bar is shown only
  // once it is in place.
  LayOut();
  if (mOverlay) ShowWindow(mOverlay.Get(), SW_SHOWNOACTIVATE);
  UpdateWindow(mMain.Get());
  SetForegroundWindow(mMain.Get());
  // The pane gets the focus, so keys reach it first.
  SetFocus(mPane.Get());
  mFailedStep = "";
  return true;
}

void PlayerWindow::SetStatus(const std::wstring& text) {
  // Skips unchanged text; only the strip is invalidated, without erasing, and WM_PAINT redraws it.
  if (text == mStatus || !mMain) return;
  mStatus = text;
  RECT client{};
  GetClientRect(mMain.Get(), &client);
  client.top = client.bottom - kStatusStripHeight;
  InvalidateRect(mMain.Get(), &client, FALSE);
}

void PlayerWindow::LayOut() {
  if (!mMain || !mPane) return;
  RECT client{};
  GetClientRect(mMain.Get(), &client);
  // The pane fills the client area above the strip, clamped to zero height when the client is
  // shorter than the strip.
  const int paneHeight = client.bottom - kStatusStripHeight;
  MoveWindow(mPane.Get(), 0, 0, client.right, paneHeight > 0 ? paneHeight : 0, TRUE);
  if (!mOverlay) return;
  // Same left, right and bottom edges as the pane: a bar the visualization
  // must keep its content above.
  RECT pane{};
  // Screen coordinates, because the bar is a popup and not a child.
  GetWindowRect(mPane.Get(), &pane);
  SetWindowPos(mOverlay.Get(), HWND_TOP, pane.left, pane.bottom - kSkinBarHeight, pane.right - pane.left,
               kSkinBarHeight, SWP_NOACTIVATE);
}

// True when the key was consumed, so callers skip the default handling. For example, a posted
// Enter without bit 29 is not treated as a toggle.
bool PlayerWindow::HandlePlayerKey(UINT message, WPARAM key, LPARAM keyData) {
  if (message == WM_SYSKEYDOWN && key == VK_RETURN) {
    // Enter from the keyboard with Alt held carries the context bit; without
    // it a window sees F10+Enter or a bare posted key, not Alt+Enter.
    if ((keyData & kAltContextBit) == 0) return false;
    mListener.OnToggleFullScreen();
    return true;
  }
  if (message != WM_KEYDOWN) return false;
  switch (key) {
    case VK_SPACE:
      mListener.OnTogglePause();
      return true;
    case VK_LEFT:
      mListener.OnSeek(-kSeekSeconds);
      return true;
    case VK_RIGHT:
      mListener.OnSeek(kSeekSeconds);
      return true;
    case 'N':
      mListener.OnNextTrack();
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK PlayerWindow::MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PlayerWindow* self = OwnerOf<PlayerWindow>(window, message, lParam);
  return self != nullptr ? self->HandleMain(window, message, wParam, lParam)
                         : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PlayerWindow::PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PlayerWindow* self = OwnerOf<PlayerWindow>(window, message, lParam);
  return self != nullptr ? self->HandlePane(window, message, wParam, lParam)
                         : DefWindowProcW(window, message, wParam, lParam);
}

// The popup bar does not follow the main window by itself, so moves and resizes re-run LayOut.
LRESULT PlayerWindow::HandleMain(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
    case WM_MOVE:
      LayOut();
      return 0;
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
      if (HandlePlayerKey(message, wParam, lParam)) return 0;
      break;
    case WM_SYSCHAR:
      if (wParam == VK_RETURN) return 0;  // no beep for Alt+Enter
      break;
    // Closing only signals the listener; the windows stay until this object releases them.
    case WM_CLOSE:
      mListener.OnCloseRequest();
      return 0;
    // Only the status strip is painted here; the pane covers the rest of the client area.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client{};
      GetClientRect(window, &client);
      client.top = client.bottom - kStatusStripHeight;
      PaintStatus(dc, client);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT PlayerWindow::HandlePane(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Counted before the listener sees the message, so the count includes the ones the visualization
  // takes. The answer is recorded only when it does.
  const bool pacing = message == kPacingMessage && lParam == kPacingMarker;
  if (pacing) {
    ++mPacingMessages;
    mLastPacingSeconds = MonotonicSeconds();
    if (mPacingMessages == 1) mFirstPacingSeconds = mLastPacingSeconds;
  }
  LRESULT result = 0;
  if (mListener.OnPaneMessage(message, wParam, lParam, &result)) {
    if (pacing) mLastPacingAnswer = static_cast<int64_t>(result);
    return result;
  }
  switch (message) {
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
      if (HandlePlayerKey(message, wParam, lParam)) return 0;
      break;
    case WM_SYSCHAR:
      if (wParam == VK_RETURN) return 0;
      break;
    case WM_LBUTTONDOWN:
      // A click gives the pane the focus, so later keys reach it.
      SetFocus(window);
      return 0;
    case WM_ERASEBKGND:
      // Claiming the erase avoids a background fill between the visualization's frames.
      return 1;
    case WM_PAINT: {
      // Nothing took the paint: the pane shows black, as with no visualization.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Clicks never activate the bar, and it paints a fixed dark strip with a centred label.
LRESULT CALLBACK PlayerWindow::OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client{};
      GetClientRect(window, &client);
      UniqueGdiObject bar(CreateSolidBrush(RGB(28, 30, 38)));
      FillRect(dc, &client, static_cast<HBRUSH>(bar.Get()));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(220, 224, 235));
      const wchar_t controls[] = L"|<<     >  ||     >>|          player skin controls";
      DrawTextW(dc, controls, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void PlayerWindow::PaintStatus(HDC dc, const RECT& area) {
  // The text is indented 10 pixels and cut with an ellipsis when it is too long.
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  RECT text = area;
  text.left += 10;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, mStatus.c_str(), static_cast<int>(mStatus.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace player_sim
