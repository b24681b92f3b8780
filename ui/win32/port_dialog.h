#pragma once
// The port selection dialog on Win32, built from ui/port_dialog_layout.h.
//
//   ChoosePortFn choose = MakeChoosePort({window, port_dialog::kPanelOffset, {}});
//   RunStartupPortLoop(port, choice, choose);

#include <windows.h>

#include <functional>

#include "serial/port_choice.h"
#include "ui/port_dialog_layout.h"

namespace vorn::win32 {

struct PortDialogSetup {
  // The owner window, disabled while the dialog shows; the offset counts from its client
  // area's top-left corner.
  HWND owner = nullptr;
  port_dialog::OffsetDu offsetDu = port_dialog::kPanelOffset;
  // How the program ends with "Failure to find Comm. Port" or CANCEL at start-up; empty
  // ends the process at once with the code.
  std::function<void(int exitCode)> endProgram;
};

// Shows the dialog once, modally, and applies its outcome to the choice.
PortDialogEnd ChoosePort(const PortDialogSetup& setup, SerialPort& port, PortChoice& choice);
ChoosePortFn MakeChoosePort(PortDialogSetup setup);

}  // namespace vorn::win32
