/*
 * Holds the main window's controls and menus as constant tables, which the window walks to build
 * its widgets. PanelControls gives one row per control in creation order. Each row holds the
 * control's id, kind, creation text, rectangle in dialog units, look and font, plus a track bar's
 * range and a disabled flag where the row sets them. FileMenu lists the File drop-down's items
 * from top to bottom, separators included, and MenuBarCommands lists the items placed directly on
 * the menu bar. Each function builds its vector once, on its first call, and returns a reference
 * to that same vector on every later call.
 */
#include "panel/window_layout.h"

#include "panel/control_ids.h"
#include "panel/number_format.h"

namespace vorn::panel {

namespace {

using K = PanelControlKind;
using L = Look;
using F = FontRole;

}  // namespace

// Rows that stop after the font take the struct's defaults: range 0 to 0, enabled. Only the cycle
// width and cycle frequency boxes pass true and start disabled. The editable sunken boxes are tab
// stops, and this order is the tab order, so moving a row moves that box in the tab sequence. Each
// track bar's end labels sit at y 165, its minimum end at the top, and at y 245. Frequency Shift
// runs from -20 ("- 20%") to 20 ("+20%"). Period Stretch runs 0 to 99, both pulse bars 0 to 50,
// and both level bars 0 to 255 (".007" to "50"). The depth bars use kMinDepthTenths to
// kMaxDepthTenths ("0.5" to "500").
const std::vector<PanelControlSpec>& PanelControls() {
  // clang-format off
  static const std::vector<PanelControlSpec> controls = {
    // id                    kind              text                    x    y    w    h   look                  font          min   max
    {kRefreshButton,        K::kPushButton,   "Refresh",              545, 170,  50,  15, L::kTextCentred,    F::kWindow},
    {kFeetOption,           K::kOptionButton, "Feet",                 565,  25,  45,  10, L::kAutomatic,      F::kUnitButton},
    {kFathomsOption,        K::kOptionButton, "Fathoms",              565,  35,  55,  10, L::kAutomatic,      F::kUnitButton},
    {kMetersOption,         K::kOptionButton, "Meters",               565,  45,  45,  10, L::kAutomatic,      F::kUnitButton},
    {kFreqShiftDisplayBox,  K::kTextBox,      "TB5",                   20, 115,  60,  15, L::kEditableSunken, F::kBox},
    {kWidthDisplayBox,      K::kTextBox,      "TB6",                   90, 115,  60,  15, L::kEditableSunken, F::kBox},
    {kBottomDepthBox,       K::kTextBox,      "TB7",                  425, 140,  60,  15, L::kEditableSunken, F::kBox},
    {kBottomLevelBox,       K::kTextBox,      "TB8",                  495, 140,  60,  15, L::kEditableSunken, F::kBox},
    {kFreqShiftTrack,       K::kTrackBar,     "",                      30, 160,  25,  95, L::kTicksLeft,      F::kWindow,  -20,   20},
    {kPeriodStretchTrack,   K::kTrackBar,     "",                      95, 160,  25,  95, L::kTicksLeft,      F::kWindow,    0,   99},
    {kBottomDepthTrack,     K::kTrackBar,     "",                     445, 160,  25,  95, L::kTicksLeft,      F::kWindow,  kMinDepthTenths, kMaxDepthTenths},
    {kBottomLevelTrack,     K::kTrackBar,     "",                     505, 160,  25,  95, L::kTicksLeft,      F::kWindow,    0,  255},
    {kQuitButton,           K::kPushButton,   "Quit",                 545, 255,  50,  15, L::kTextCentred,    F::kWindow},
    {kInputFrequencyBox,    K::kTextBox,      "TB9",                  295,  80,  60,  15, L::kReadOnlySunken, F::kBox},
    {kInputWidthBox,        K::kTextBox,      "TB10",                 370,  80,  60,  15, L::kReadOnlySunken, F::kBox},
    {kInputPeriodBox,       K::kTextBox,      "TB11",                 470,  80,  60,  15, L::kReadOnlySunken, F::kBox},
    {kInputVoltsBox,        K::kTextBox,      "TB12",                 550,  80,  60,  15, L::kReadOnlySunken, F::kBox},
    {1027,                  K::kLabel,        "Frequency Shift",       10, 130,  80,  10, L::kTextCentred,    F::kWindow},
    {1029,                  K::kLabel,        "Period mS",            470,  95,  59,  10, L::kTextCentred,    F::kWindow},
    {kBottomDepthLabel,     K::kLabel,        "Depth Ft",             430, 130,  55,  10, L::kTextCentred,    F::kWindow},
    {1037,                  K::kLabel,        "INPUTS",               430,  70,  40,  10, L::kLeftAligned,    F::kHeading},
    {1038,                  K::kLabel,        "OUTPUTS",              555, 140,  55,  10, L::kLeftAligned,    F::kHeading},
    {kResetButton,          K::kPushButton,   "Reset",                545, 200,  50,  15, L::kTextCentred,    F::kWindow},
    {1042,                  K::kLabel,        "Volts p-p",            555,  95,  45,  10, L::kLeftAligned,    F::kWindow},
    {1044,                  K::kLabel,        "milliVolts",           500, 130,  45,  10, L::kLeftAligned,    F::kWindow},
    {1046,                  K::kLabel,        "+20%",                  10, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {1047,                  K::kLabel,        "- 20%",                 10, 165,  25,  15, L::kLeftAligned,    F::kWindow},
    {1048,                  K::kLabel,        "0",                     80, 165,  15,  15, L::kLeftAligned,    F::kWindow},
    {1049,                  K::kLabel,        "99",                    80, 245,  15,  15, L::kLeftAligned,    F::kWindow},
    {1050,                  K::kLabel,        "500",                  430, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {1051,                  K::kLabel,        "0.5",                  430, 165,  20,  15, L::kLeftAligned,    F::kWindow},
    {1052,                  K::kLabel,        ".007",                 490, 165,  20,  15, L::kLeftAligned,    F::kWindow},
    {1053,                  K::kLabel,        "50",                   490, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {kFishLevelBox,         K::kTextBox,      "TB2",                  355, 140,  60,  15, L::kEditableSunken, F::kBox},
    {kFishDepthTrack,       K::kTrackBar,     "",                     305, 160,  25,  95, L::kTicksLeft,      F::kWindow,  kMinDepthTenths, kMaxDepthTenths},
    {kFishLevelTrack,       K::kTrackBar,     "",                     365, 160,  25,  95, L::kTicksLeft,      F::kWindow,    0,  255},
    {kFishDepthLabel,       K::kLabel,        "Depth Ft",             290, 130,  55,  10, L::kTextCentred,    F::kWindow},
    {1064,                  K::kLabel,        "milliVolts",           360, 130,  45,  10, L::kLeftAligned,    F::kWindow},
    {1065,                  K::kLabel,        "500",                  290, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {1066,                  K::kLabel,        "0.5",                  290, 165,  20,  15, L::kLeftAligned,    F::kWindow},
    {1067,                  K::kLabel,        ".007",                 350, 165,  20,  15, L::kLeftAligned,    F::kWindow},
    {1068,                  K::kLabel,        "50",                   350, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {1069,                  K::kLabel,        "Bottom Echo",          460, 110,  55,  10, L::kTextCentred,    F::kHeading},
    {1070,                  K::kLabel,        "Fish Echo",            255, 110,  55,  10, L::kTextCentred,    F::kHeading},
    {kOnPulsesBox,          K::kTextBox,      "TB13",                 160, 140,  60,  15, L::kEditableSunken, F::kBox},
    {kOnPulsesTrack,        K::kTrackBar,     "",                     170, 160,  25,  95, L::kTicksLeft,      F::kWindow,    0,   50},
    {1078,                  K::kLabel,        "On Pulses",            170, 130,  45,  10, L::kLeftAligned,    F::kWindow},
    {1079,                  K::kLabel,        "0",                    155, 165,  20,  15, L::kLeftAligned,    F::kWindow},
    {1080,                  K::kLabel,        "50",                   160, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {kOffPulsesBox,         K::kTextBox,      "TB15",                 225, 140,  60,  15, L::kEditableSunken, F::kBox},
    {kOffPulsesTrack,       K::kTrackBar,     "",                     235, 160,  25,  95, L::kTicksLeft,      F::kWindow,    0,   50},
    {1085,                  K::kLabel,        "Off Pulses",           235, 130,  45,  10, L::kLeftAligned,    F::kWindow},
    {1086,                  K::kLabel,        "0",                    220, 165,  20,  15, L::kLeftAligned,    F::kWindow},
    {1087,                  K::kLabel,        "50",                   220, 245,  20,  15, L::kLeftAligned,    F::kWindow},
    {1088,                  K::kLine,         "Line1",                160, 120,  90,   1, L::kBlackLine,      F::kWindow},
    {1090,                  K::kLine,         "Line1",                310, 120, 100,   1, L::kBlackLine,      F::kWindow},
    {1092,                  K::kLine,         "Line1",                510, 120,  40,   1, L::kBlackLine,      F::kWindow},
    {kFishDepthBox,         K::kTextBox,      "TB18",                 290, 140,  60,  15, L::kEditableSunken, F::kBox},
    {1095,                  K::kLine,         "Line1",                295,  75, 125,   1, L::kBlackLine,      F::kWindow},
    {1097,                  K::kLine,         "Line1",                430, 120,  30,   1, L::kBlackLine,      F::kWindow},
    {1098,                  K::kLine,         "Line1",                480,  75, 130,   1, L::kBlackLine,      F::kWindow},
    {1099,                  K::kLabel,        "uSec",                 415,  50,  35,  10, L::kTextCentred,    F::kWindow},
    {1100,                  K::kLabel,        "Frequency Khz",        295,  95,  60,  10, L::kTextCentred,    F::kWindow},
    {1101,                  K::kLabel,        "Period Stretch",        90, 130,  53,  10, L::kTextCentred,    F::kWindow},
    {kFishEchoCheck,        K::kCheckBox,     "Fish Echo",            180, 260,  55,  10, L::kTextLeftOfBox,  F::kWindow},
    {1106,                  K::kLabel,        "Depth Units",          545,  15,  80,  10, L::kTextCentred,    F::kHeading},
    {1159,                  K::kLabel,        "0 -",                   20, 205,  10,  10, L::kLeftAligned,    F::kWindow},
    {kFreqShiftCheck,       K::kCheckBox,     "Freq. Shift",           35, 260,  55,  10, L::kTextLeftOfBox,  F::kWindow},
    {kPeriodStretchCheck,   K::kCheckBox,     "Period Stretch",       105, 260,  60,  10, L::kTextLeftOfBox,  F::kWindow},
    {kFreqShiftBox,         K::kTextBox,      "TB4",                   20, 140,  60,  15, L::kEditableSunken, F::kBox},
    {kPeriodStretchBox,     K::kTextBox,      "TB19",                  90, 140,  60,  15, L::kEditableSunken, F::kBox},
    {1197,                  K::kLabel,        "Frequency ",            20, 105,  65,  10, L::kTextCentred,    F::kWindow},
    {1198,                  K::kLabel,        "Width uS",              90, 105,  53,  10, L::kTextCentred,    F::kWindow},
    {kCycleGraph,           K::kGraphic,      "",                      10,  10, 265,  90, L::kSunkenBordered, F::kWindow},
    {kCycleNumberBox,       K::kTextBox,      "TB21",                 355,  30,  40,  15, L::kEditableDefault, F::kWindow},
    {1208,                  K::kLabel,        "Cycle No",             350,  20,  50,  10, L::kLeftAligned,    F::kWindow},
    {kCycleWidthBox,        K::kTextBox,      "TB22",                 405,  30,  45,  15, L::kEditableDefault, F::kWindow, 0, 0, true},
    {1210,                  K::kLabel,        "Cycle Width",          405,  20,  45,  10, L::kLeftAligned,    F::kWindow},
    {1211,                  K::kLabel,        "Cycle Freq.",          465,  20,  50,  10, L::kLeftAligned,    F::kWindow},
    {kCycleFreqBox,         K::kTextBox,      "TB23",                 465,  30,  45,  15, L::kEditableDefault, F::kWindow, 0, 0, true},
    {1213,                  K::kLabel,        "KHz",                  470,  50,  30,  10, L::kTextCentred,    F::kWindow},
    {kUpdateButton,         K::kPushButton,   "Update",               285,  30,  35,  15, L::kTextCentred,    F::kWindow},
    {1218,                  K::kLabel,        "Width uS",             370,  95,  53,  10, L::kTextCentred,    F::kWindow},
    {1224,                  K::kIcon,         "",                     520,   0,  26,  20, L::kCentredImage,   F::kWindow},
  };
  // clang-format on
  return controls;
}

// Items appear in this order, top to bottom, and each row with id 0 and text "-" is a separator.
// The drop-down therefore shows Open and Save, then Record and the two capture saves, then the
// test plan.
const std::vector<MenuSpec>& FileMenu() {
  // Rows that give only an id and text become enabled command items through MenuSpec's defaults.
  // Record Measurements is the one check item. Both capture saves start disabled, so they cannot
  // be chosen until something enables them.
  static const std::vector<MenuSpec> menu = {
      // id, text (& before the mnemonic), kind, disabled at creation
      {kOpenFileMenu, "&Open File"},
      {kSaveFileMenu, "&Save File"},
      {0, "-"},
      {kRecordMenu, "&Record Measurements...", MenuKind::kCheck},
      {kSaveCaptureMenu, "Save &Capture...", MenuKind::kCommand, /*disabled=*/true},
      {kSaveCapturePictureMenu, "Save Capture &Picture...", MenuKind::kCommand, /*disabled=*/true},
      {0, "-"},
      {kRunTestPlanMenu, "Run &Test Plan..."},
  };
  // The reference stays valid for the whole program, and so do the text pointers inside it, since
  // they point at string literals.
  return menu;
}

// The commands sit on the menu bar itself, beside the File drop-down, as MenuSpec rows of the same
// shape as FileMenu's.
const std::vector<MenuSpec>& MenuBarCommands() {
  // One enabled command item, Comm Port; the letter after "&" is its mnemonic.
  static const std::vector<MenuSpec> commands = {{kCommPortMenu, "&Comm Port"}};
  return commands;
}

}  // namespace vorn::panel
