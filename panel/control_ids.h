#pragma once
// The main window's controls and menu commands by their fixed identifiers. The logic
// addresses the window only through these (see panel_view.h).

namespace vorn::panel {

enum ControlId : int {
  kQuitButton = 8,
  kRefreshButton = 1001,
  kFeetOption = 1002,
  kFathomsOption = 1003,
  kMetersOption = 1005,
  kFreqShiftDisplayBox = 1006,  // status field 5
  kWidthDisplayBox = 1014,      // status field 6
  kBottomDepthBox = 1015,       // status field 7; Enter sets the bottom depth
  kBottomLevelBox = 1016,       // status field 8, millivolts; Enter sets the level
  kFreqShiftTrack = 1017,       // -20..20 percent
  kPeriodStretchTrack = 1019,   // 0..99
  kBottomDepthTrack = 1020,     // 5..5000 tenths
  kBottomLevelTrack = 1021,     // 0..255 level steps
  kInputFrequencyBox = 1023,    // status field 1, kHz
  kInputWidthBox = 1024,        // status field 2, microseconds
  kInputPeriodBox = 1025,       // status field 3, milliseconds
  kInputVoltsBox = 1026,        // status field 4, volts peak to peak
  kBottomDepthLabel = 1033,
  kFreqShiftCheck = 1039,
  kPeriodStretchCheck = 1040,
  kResetButton = 1041,
  kFishLevelBox = 1056,    // millivolts
  kFishDepthTrack = 1057,  // 5..5000 tenths
  kFishLevelTrack = 1058,  // 0..255 level steps
  kFishDepthLabel = 1062,
  kOnPulsesBox = 1074,
  kOnPulsesTrack = 1075,  // 0..50
  kOffPulsesBox = 1081,
  kOffPulsesTrack = 1082,  // 0..50
  kFishDepthBox = 1094,
  kFishEchoCheck = 1102,
  kFreqShiftBox = 1194,  // percent
  kPeriodStretchBox = 1195,
  kCycleGraph = 1204,
  kCycleNumberBox = 1207,
  kCycleWidthBox = 1209,  // microseconds
  kCycleFreqBox = 1212,   // kHz
  kUpdateButton = 1217,
};

enum MenuId : int {
  kOpenFileMenu = 1115,
  kSaveFileMenu = 1116,
  kCommPortMenu = 1128,
  kRecordMenu = 1129,              // "Record Measurements...", a check item
  kSaveCaptureMenu = 1130,         // "Save Capture...", once a capture is drawn
  kSaveCapturePictureMenu = 1131,  // "Save Capture Picture...", likewise
  kRunTestPlanMenu = 1132,         // "Run Test Plan...", in a face that draws its dialog
};

}  // namespace vorn::panel
