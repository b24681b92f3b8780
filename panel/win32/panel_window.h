#pragma once
// The control panel's main window on Win32: a dialog built at run time from the control
// table of window_layout.h (the same ids, kinds, dialog-unit rectangles, texts and menu
// as the Qt window), with the menu bar, the status bar and the cycle graph. It implements
// PanelView by control id and reports the operator's actions through PanelEvents.
//
// The operator's events go to the controller's event handling as they come; what arrives
// while an exchange waits for the unit (the window clock runs the messages then) is held
// there, not here (PanelEventHandler::Deliver).
//
//   PanelWindow window;           // built, not yet shown
//   window.SetEvents(&handler);
//   window.Show();                // centred, in the foreground
//   ... the start-up (port loop with MakeChoosePort({window.Handle(), ...})) ...
//   window.Run();                 // the window's messages until EndWindow

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "panel/panel_events.h"
#include "panel/panel_view.h"
#include "panel/window_layout.h"

namespace vorn::panel {

// The id of the status bar, below the controls.
inline constexpr int kStatusBarId = 1300;
// Sent to the window when the console asks the program to stop (ui/win32/console_end.h).
inline constexpr UINT kEndRequested = WM_APP + 2;

class PanelWindow : public PanelView {
 public:
  PanelWindow();
  ~PanelWindow() override;
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  void SetEvents(PanelEvents* events) { events_ = events; }
  // What kEndRequested (a stop from the console) and the close box do; without them the
  // close box ends the window at once.
  void SetOnEndRequested(std::function<void()> onEnd) { onEndRequested_ = std::move(onEnd); }
  void SetOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  HWND Handle() const { return window_; }
  void Show();
  // Runs the window's messages until EndWindow; the result.
  int Run();
  // Timer 1.
  void StartPollTimer(int periodMs);
  void StopPollTimer();

  VORN_PANEL_VIEW_OVERRIDES

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void BuildMenu();
  void SetUpControls();
  void FitFrame();
  HWND Control(int id) const { return GetDlgItem(window_, id); }
  bool IsMenuCommand(int id) const;
  void FitCanvas();
  POINT ToPixels(double x, double y) const;

  PanelEvents* events_ = nullptr;
  std::function<void()> onEndRequested_;
  std::function<void()> onClose_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HWND statusBar_ = nullptr;
  std::string statusText_;
  std::string linkText_;
  std::array<HFONT, 4> fonts_{};  // by FontRole; the window font is the dialog's own
  HICON icon_ = nullptr;
  std::set<int> stale_;
  std::set<int> menuIds_;
  int focusWhenInactive_ = 0;
  bool ended_ = false;
  int result_ = 0;
  // The cycle graph: a picture of the inside of its frame, drawn by the logic.
  HDC canvas_ = nullptr;
  HBITMAP canvasBitmap_ = nullptr;
  HGDIOBJ canvasOld_ = nullptr;
  SIZE canvasSize_{};
  double xLeft_ = 0, yTop_ = 0, xRight_ = 1, yBottom_ = 1;
};

}  // namespace vorn::panel
