#pragma once
// The control panel's main window as data: its title, its size, and every control with
// its id, kind, text at creation, rectangle in dialog units, look, range and font. The
// window builds its widgets from this table in one loop (panel_window.cpp).

#include <string_view>
#include <vector>

#include "vorn_version.h"

namespace vorn::panel {

// "Quorvane", eight spaces, "VORN-7Q/2C Control Panel", nine spaces, "Ver.:", two
// spaces, the version.
inline constexpr std::string_view kPanelTitle =
    "Quorvane        VORN-7Q/2C Control Panel         Ver.:  " VORN_PANEL_VERSION;
// The client area below the menu bar, in dialog units.
inline constexpr int kPanelWidthDu = 623;
inline constexpr int kPanelHeightDu = 286;

enum class PanelControlKind {
  kPushButton,
  kOptionButton,  // exclusive among the window's option buttons
  kCheckBox,
  kLabel,
  kLine,      // a black rectangle used as a separator beside a heading
  kTextBox,   // single line, scrolls horizontally
  kTrackBar,  // vertical, minimum at the top, ticks on the left at the two ends
  kGraphic,   // the cycle graph
  kIcon,      // the program icon
};

enum class Look {
  kTextCentred,      // push button text, or a centred label
  kLeftAligned,      // label
  kAutomatic,        // option button
  kTextLeftOfBox,    // automatic check box with its text on the left
  kEditableSunken,   // text box, a tab stop
  kReadOnlySunken,   // text box the operator cannot edit
  kEditableDefault,  // text box without the sunken edge
  kTicksLeft,        // track bar
  kBlackLine,
  kSunkenBordered,  // graphic
  kCentredImage,    // icon
};

// Point sizes of the window font and of the three larger fonts (FontRole).
inline constexpr int kWindowFontPoints = 8;
inline constexpr int kLargeFontPoints = 10;
// The program icon drawn in the window (kIcon), the size of a standard icon.
inline constexpr int kIconPixels = 32;

enum class FontRole {
  kWindow,      // the window's 8-point font
  kUnitButton,  // 10-point bold: the depth-unit buttons
  kBox,         // 10-point regular: the value and measurement boxes
  kHeading,     // 10-point bold italic: the group headings
};

struct PanelControlSpec {
  int id;
  PanelControlKind kind;
  const char* text;  // at creation; none for a track bar
  int x, y, w, h;    // dialog units
  Look look;
  FontRole font;
  int min = 0, max = 0;   // track bars
  bool disabled = false;  // at creation
};

// In order of creation, which is also the tab order of the tab stops.
const std::vector<PanelControlSpec>& PanelControls();

enum class MenuKind { kCommand, kCheck };
struct MenuSpec {
  int id;  // 0: separator
  // An "&" marks the mnemonic: Alt and that letter open the menu or choose the item.
  const char* text;
  MenuKind kind = MenuKind::kCommand;
  bool disabled = false;  // at creation
};
// The "&File" drop-down, then the commands directly on the bar.
inline constexpr const char* kFileMenuText = "&File";
const std::vector<MenuSpec>& FileMenu();
const std::vector<MenuSpec>& MenuBarCommands();

}  // namespace vorn::panel
