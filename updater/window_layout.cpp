#include "updater/window_layout.h"

#include "vorn_version.h"

namespace vorn::updater {

// The maker and product text, then the version text, as two pieces joined.
const char* const kFlashTitle =
    "Quorvane        VORN-7Q Flash Updater "
    "        Ver.:  " VORN_FLASH_VERSION;

const std::vector<FlashControlSpec>& FlashControls() {
  static const std::vector<FlashControlSpec> controls = {
      // id            kind                      text            x    y    w    h
      {kQuitButton, FlashControlKind::PushButton, "Quit", 300, 80, 50, 15},
      {kUpdateButton, FlashControlKind::PushButton, "Update", 300, 25, 50, 25},
      {kProgressBar, FlashControlKind::ProgressBar, "ProgressBar1", 0, 100, 340, 10},
      {kStatusList, FlashControlKind::StatusList, "", 0, 5, 295, 85},
      {kProgramIcon, FlashControlKind::Icon, "", 305, 0, 35, 20},
  };
  return controls;
}

}  // namespace vorn::updater
