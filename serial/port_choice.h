#pragma once
// Which port a program keeps open: the start-up loop, the "Comm Port" menu loop, and the
// plain rules of the port selection dialog. The dialog itself (ui/qt/port_dialog.h) is
// injected into the loops, so they run without a window in tests.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/serial_port.h"

namespace vorn {

// How one showing of the port dialog ended.
enum class PortDialogEnd {
  kOk,            // port text taken from the combo box
  kCancel,        // menu mode: portNumber set from the port text
  kClosed,        // close box or Escape: PortChoice unchanged, the loop tries again
  kProgramEnded,  // no port at start-up, or CANCEL at start-up: the program must end
};

// Shows the dialog once. Its mode comes from choice.portMenuUsed.
using ChoosePortFn = std::function<PortDialogEnd(SerialPort& port, PortChoice& choice)>;

// Main window initialisation: OpenPort with the initial port text, then the dialog and
// OpenPort again until a port opens. False when the dialog ended the program (a real
// program has already exited by then; only an injected end returns).
bool RunStartupPortLoop(SerialPort& port, PortChoice& choice, const ChoosePortFn& choosePort);
// "Comm Port": portMenuUsed set for good, portNumber reset, then the dialog and OpenPort
// until portNumber is not 0. CANCEL ends the loop with the previous port reopened, or
// with no open port and a non-zero portNumber when that port has gone.
bool RunMenuPortLoop(SerialPort& port, PortChoice& choice, const ChoosePortFn& choosePort);

// "COM" followed by n, without leading zeros.
std::string PortEntryName(int n);
// Case-insensitive text order, as the sorted combo box keeps its entries: COM1, COM10,
// ..., COM15, COM2, ..., COM9.
bool PortEntryLess(std::string_view a, std::string_view b);
// The combo box's entries for a showing. Start-up mode probes ports 1 to 15 (open
// exclusively without line settings, close at once) and lists those that opened; menu
// mode lists all fifteen without touching any. Sorted.
std::vector<std::string> PortEntries(bool menuMode);
// Menu mode preselection: the entry equal to "COM" + port text, letter case aside; -1
// for none.
int EntryForPortText(const std::vector<std::string>& entries, std::string_view portText);
// OK: characters 4 and 5 of the combo text (COM7 gives 7, COM12 gives 12; fewer when
// the text is shorter).
std::string PortTextFromEntry(std::string_view comboText);
// CANCEL in menu mode: portNumber becomes the numeric value of the unchanged port text.
void CancelFromMenu(PortChoice& choice);
// OK in menu mode, with the dialog still open: opens the port the combo text names. ""
// when it opened (the choice holds its text and number; the dialog closes), else why not
// (PortOpenFailureText), with the choice as it was, so that the dialog stays open with the
// reason and CANCEL still goes back to the port text it came with.
std::string TryPortFromDialog(SerialPort& port, PortChoice& choice, std::string_view comboText);

}  // namespace vorn
