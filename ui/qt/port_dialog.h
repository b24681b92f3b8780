#pragma once
// The port selection dialog, "VORN -7Q COMM. PORT SELECT", as each program shows it.
//
//   ChoosePortFn choose = MakeChoosePort({clientArea, kPanelPortDialogOffset, {}, {}});
//   RunStartupPortLoop(port, choice, choose);

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "serial/port_choice.h"
#include "ui/port_dialog_layout.h"

class QComboBox;

namespace vorn {

// Where the dialog's top-left corner lies, in dialog units from the top-left corner of the
// owner's client area.
inline constexpr QPoint kPanelPortDialogOffset{port_dialog::kPanelOffset.x,
                                               port_dialog::kPanelOffset.y};
inline constexpr QPoint kUpdaterPortDialogOffset{port_dialog::kUpdaterOffset.x,
                                                 port_dialog::kUpdaterOffset.y};

// Ends the process with the exit code, at once. The dialog ends a program only during its
// start-up, before a port, a thread or a file is open, so there is nothing to unwind.
[[noreturn]] void EndProgramNow(int exitCode);

struct PortDialogSetup {
  // The owner window's client area (for the panel: below its menu bar). The owner window
  // is blocked while the dialog shows.
  QWidget* owner = nullptr;
  QPoint offsetDu = kPanelPortDialogOffset;
  // The updater gives the dialog its program icon; the panel leaves it null.
  QIcon icon;
  // How the program ends with "Failure to find Comm. Port" or CANCEL at start-up; empty
  // means EndProgramNow. Tests inject a recorder.
  std::function<void(int exitCode)> endProgram;
};

// Builds and shows the dialog once, modally, and applies its outcome to the choice. In
// menu mode OK opens the port chosen while the dialog is still open: a port that does not
// open keeps the dialog open with the reason under the buttons (TryPortFromDialog), and
// kOk means the port is open.
PortDialogEnd ChoosePort(const PortDialogSetup& setup, SerialPort& port, PortChoice& choice);
// ChoosePort bound to one program's setup, for RunStartupPortLoop and RunMenuPortLoop.
ChoosePortFn MakeChoosePort(PortDialogSetup setup);

// Control ids of the dialog; each widget's objectName is its id.
inline constexpr int kPortLabelId = port_dialog::kLabelId;
inline constexpr int kPortComboId = port_dialog::kComboId;
inline constexpr int kPortOkId = port_dialog::kOkId;
inline constexpr int kPortCancelId = port_dialog::kCancelId;
inline constexpr int kPortReasonId = port_dialog::kReasonId;

}  // namespace vorn
