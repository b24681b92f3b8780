#pragma once
// The flash program's window on Win32: a dialog built at run time from updater/
// window_layout.h's table (status list, progress bar, Update and Quit, the "Comm Port"
// menu command). It owns the program's port and update state and maps UpdaterView onto
// the controls and the system's dialogs.

#include <windows.h>

#include <string>

#include "serial/port_choice.h"
#include "serial/serial_port.h"
#include "ui/win32/window_clock.h"
#include "updater/updater.h"
#include "updater/updater_view.h"
#include "updater/window_layout.h"

namespace vorn::updater {

// Sent to the window when the console asks the program to stop (ui/win32/console_end.h).
inline constexpr UINT kEndRequested = WM_APP + 2;

class FlashWindow : public UpdaterView {
 public:
  FlashWindow();
  ~FlashWindow() override;
  FlashWindow(const FlashWindow&) = delete;
  FlashWindow& operator=(const FlashWindow&) = delete;

  HWND Handle() const { return window_; }
  // Window initialisation, before the window is shown: opens port "4", showing the port
  // dialog until a port opens, then the two start-up lines. False when the program must
  // end.
  bool Initialise();
  void Show();
  // The window's messages until the program ends; its exit code.
  int Run();

  SerialPort& Port() { return port_; }
  UpdateRun& State() { return updater_; }
  bool Ended() const { return ended_; }

  // UpdaterView
  void ShowStatus(const std::string& text) override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  void EndProgram(int exitCode) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void RunUpdate();
  void Quit();
  void RunCommPortMenu();
  void FitFrame();
  // Ctrl+C, Ctrl+Break or the console closing (State().stopRequested is set): a box or
  // dialog above the window is closed; an update or port menu loop ends itself at its next
  // boundary; with none running the window ends.
  void OnEndRequested();
  bool Stopping() const { return updater_.stopRequested.load(); }

  win32::WindowClock clock_;
  PortChoice choice_;
  SerialPort port_;
  UpdateRun updater_;
  ChoosePortFn choosePort_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  bool updating_ = false;
  bool inPortMenu_ = false;
  bool ended_ = false;   // by Quit or an end of the update
  bool closed_ = false;  // by the close box
  int exitCode_ = 0;
  int32_t progressMin_ = 0;
  int32_t progressMax_ = 0;
};

}  // namespace vorn::updater
