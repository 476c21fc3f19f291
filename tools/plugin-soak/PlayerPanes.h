// The player's visualization panes: real windows on the calling thread whose
// messages are offered first to the visualization that owns the pane, as the
// player does (S_OK from OnWindowMessage: the visualization's answer counts).
#pragma once

#include <windows.h>

#include <array>

class PlayerPanes {
 public:
  static constexpr int kCount = 2;
  // Answers whether the message was handled, and its result.
  using Router = bool (*)(void* context, HWND pane, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result);

  PlayerPanes(Router router, void* context);
  PlayerPanes(const PlayerPanes&) = delete;
  PlayerPanes& operator=(const PlayerPanes&) = delete;
  ~PlayerPanes();

  HWND Get(int index) const { return mPanes[size_t(index)]; }
  bool Created() const;

  // Delivers posted and sent messages (the pacing thread's among them).
  static void Pump();

 private:
  static LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Router mRouter;
  void* mContext;
  std::array<HWND, kCount> mPanes{};
};
