#pragma once
// The File menu's dialogs on Win32: the system's Open and Save dialogs (GetOpenFileNameW,
// GetSaveFileNameW), owned by the main window, starting in the current folder and never
// changing it.

#include <windows.h>

#include "panel/file_menu.h"
#include "panel/record_menu.h"

namespace vorn::panel {

class Win32FileDialogs : public FileDialogs, public SaveDialogs {
 public:
  explicit Win32FileDialogs(HWND window) : window_(window) {}

  std::string AskOpenFileName() override;
  std::string AskSaveFileName() override;
  std::string AskSaveName(const SaveRequest& request) override;

 private:
  HWND window_;
};

}  // namespace vorn::panel
