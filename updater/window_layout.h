#pragma once
// The flash program's window as data: its title, size, controls (id, kind, text,
// rectangle in dialog units), its one menu command and the lines it starts with. Each
// face (updater/qt/, updater/win32/) builds the window from this.

#include <string_view>
#include <vector>

namespace vorn::updater {

// Control ids.
constexpr int kQuitButton = 8;
constexpr int kUpdateButton = 1217;
constexpr int kProgressBar = 1225;
constexpr int kStatusList = 1228;
constexpr int kProgramIcon = 1229;
constexpr int kCommPortMenu = 1128;

// Window size in dialog units (below the menu bar).
constexpr int kWindowWidthDu = 364;
constexpr int kWindowHeightDu = 126;

enum class FlashControlKind { PushButton, ProgressBar, StatusList, Icon };
struct FlashControlSpec {
  int id;
  FlashControlKind kind;
  const char* text;
  int x, y, width, height;  // dialog units
};
// The controls in creation order.
const std::vector<FlashControlSpec>& FlashControls();

// "Quorvane", eight spaces, the product name, a space, eight spaces, the version.
extern const char* const kFlashTitle;
// The menu bar's one command (kCommPortMenu).
inline constexpr const char* kCommPortMenuText = "Comm Port";
// The status list once a port is open, before the Update button is pressed.
inline constexpr std::string_view kStartLines[] = {
    "Ensure the VORN Unit is on, connected and in normal operational mode.",
    "THEN CLICK THE UPDATE BUTTON"};
// The port opened first, before the port dialog.
inline constexpr const char* kInitialPortText = "4";

}  // namespace vorn::updater
