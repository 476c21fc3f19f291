// A hidden top-level window of the calling thread whose messages go to an
// engine host first, as the player's window goes to the plug-in.
#pragma once

#include <windows.h>

#include "platform/Win32Resources.h"

class EngineHost;

class MeasureWindow {
 public:
  MeasureWindow();
  MeasureWindow(const MeasureWindow&) = delete;
  MeasureWindow& operator=(const MeasureWindow&) = delete;
  ~MeasureWindow();

  HWND Get() const { return mWindow.Get(); }
  void Route(EngineHost* host);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UniqueWindow mWindow;
};
