#pragma once
// The flash program's window on Win32: a dialog built at run time from updater/
// window_layout.h's table (status list, progress bar, Update and Quit, the "Comm Port"
// menu command). It only draws: its messages go to the updater's controller (updater/
// updater_controller.h), and the controller's calls come back as the controls and the
// system's dialogs.

#include <windows.h>

#include <string>

#include "ui/win32/window_clock.h"
#include "updater/updater_controller.h"
#include "updater/updater_view.h"
#include "updater/window_layout.h"

namespace vorn::updater {

// Sent to the window when the console asks the program to stop (ui/win32/console_end.h).
inline constexpr UINT kEndRequested = WM_APP + 2;

class FlashWindow : public UpdaterWindowView {
 public:
  FlashWindow();
  ~FlashWindow() override;
  FlashWindow(const FlashWindow&) = delete;
  FlashWindow& operator=(const FlashWindow&) = delete;

  HWND Handle() const { return window_; }
  UpdaterController& Controller() { return controller_; }
  void Show();
  // The window's messages until the program ends; its exit code.
  int Run();

  // UpdaterWindowView: the system's boxes and dialogs, owned by the window,
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  void CloseDialogs() override;
  // the controls of the table,
  void ShowStatus(const std::string& text) override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  // and the end of the message loop (Run returns the code).
  void EndProgram(int exitCode) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void FitFrame();

  win32::WindowClock clock_;
  UpdaterController controller_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  bool left_ = false;  // by EndProgram or the close box
  int exitCode_ = 0;
  int32_t progressMin_ = 0;
  int32_t progressMax_ = 0;
};

}  // namespace vorn::updater
