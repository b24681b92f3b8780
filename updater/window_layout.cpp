#include "updater/window_layout.h"

#include "vorn_version.h"

namespace vorn::updater {

// The maker and product text, then the version text, as two pieces joined.
const char* const kFlashTitle =
    "Quorvane        VORN-7Q Flash Updater "
    "        Ver.:  " VORN_FLASH_VERSION;

const std::vector<ControlSpec>& FlashControls() {
  static const std::vector<ControlSpec> controls = {
      // id            kind                      text            x    y    w    h
      {IdQuit, ControlKind::PushButton, "Quit", 300, 80, 50, 15},
      {IdUpdate, ControlKind::PushButton, "Update", 300, 25, 50, 25},
      {IdProgressBar, ControlKind::ProgressBar, "ProgressBar1", 0, 100, 340, 10},
      {IdStatusList, ControlKind::StatusList, "", 0, 5, 295, 85},
      {IdIcon, ControlKind::Icon, "", 305, 0, 35, 20},
  };
  return controls;
}

}  // namespace vorn::updater
