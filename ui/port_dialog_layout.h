#pragma once
// The port selection dialog, "VORN -7Q COMM. PORT SELECT", as data: its title, size,
// controls and places in dialog units, and its box for a machine without ports. Each
// face (ui/qt/port_dialog.cpp, ui/win32/port_dialog.cpp) builds the dialog from this.

namespace vorn::port_dialog {

inline constexpr const char* kTitle = "VORN -7Q COMM. PORT SELECT";
inline constexpr int kWidthDu = 201;
inline constexpr int kHeightDu = 121;

// Control ids.
inline constexpr int kLabelId = 1126;
inline constexpr int kComboId = 1118;
inline constexpr int kOkId = 1120;
inline constexpr int kCancelId = 1121;
inline constexpr int kReasonId = 1127;

struct Row {
  int id;
  const char* text;
  int x, y, w, h;  // dialog units; the combo box's height includes its drop-down list
};
// The label is wider than the combo box under it: at the platform's dialog font (Windows'
// 8-point dialog font, the Qt window's on Linux) its text takes about 75 dialog units, and
// a label cut there would hide "Ports". The tests measure it on both faces.
inline constexpr Row kLabel{kLabelId, "Available Comm. Ports", 15, 5, 95, 10};
inline constexpr Row kCombo{kComboId, "", 15, 15, 70, 85};
inline constexpr Row kOk{kOkId, "OK", 115, 15, 50, 15};
inline constexpr Row kCancel{kCancelId, "CANCEL", 115, 35, 50, 15};
// Under the buttons, empty until OK in menu mode finds that the port chosen does not open:
// then why, in the words of serial/open_failure.h, while the dialog stays open for another
// choice. Words wrap; a long ports-folder link may run past the right edge.
inline constexpr Row kReason{kReasonId, "", 15, 55, 171, 60};

// Where the dialog's top-left corner lies, in dialog units from the top-left corner of the
// owner's client area (for the panel: below its menu bar).
struct OffsetDu {
  int x, y;
};
inline constexpr OffsetDu kPanelOffset{355, 79};
inline constexpr OffsetDu kUpdaterOffset{343, 124};

// At start-up with no port that opens: this box, then the program ends.
inline constexpr const char* kNoPortTitle = "Failure to find Comm. Port";
inline constexpr const char* kNoPortText = "Press OK to close";

}  // namespace vorn::port_dialog
