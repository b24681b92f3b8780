#pragma once
// The port selection dialog on Win32, built from ui/port_dialog_layout.h, with a line of
// its own under the controls that says why a port does not open, in the words the
// command lines and the Linux window use (serial/open_failure.h): shown for the port
// that was just tried when the dialog comes up (the start-up's port, or one that failed
// after OK), and on OK for a chosen port that does not open, the dialog then staying open
// for another choice. CANCEL from the menu goes back to the port that was open before.
//
//   ChoosePortFn choose = MakeChoosePort({window, port_dialog::kPanelOffset, {}});
//   RunStartupPortLoop(port, choice, choose);

#include <windows.h>

#include <functional>

#include "serial/port_choice.h"
#include "ui/port_dialog_layout.h"

namespace vorn::win32 {

// The line that says why a port does not open (static text, dialog units).
inline constexpr port_dialog::Row kReasonRow = port_dialog::kReason;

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
