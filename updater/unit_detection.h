#pragma once
// Which model is attached, and bringing it from its application into its boot loader.

#include "updater/updater.h"

namespace vorn::updater {

// Application-mode exchange at 9600 baud.
constexpr int AppBaud = 9600;
constexpr int BootBaud = 115200;
constexpr const char* AppStatusCommand = "s\r\n";
constexpr const char* AppIdentifyQuery = "i?\r\n";
constexpr int AppIdentifyReplyBytes = 5;  // a VORN7Q_2C starts it with "000"
constexpr const char* AppResetToBootLoader = "~~";
// The probe's reply counts that mean "already in the boot loader": exactly the
// identification's 8 bytes, or a flood of more than this many.
constexpr int ProbeFloodBytes = 850;
// Where the model signature lies: the page at this program address, reply bytes at these
// positions (counted from 1).
constexpr uint32_t SignaturePageAddress = 0x400;
constexpr int SignaturePositions[3] = {2, 18, 41};

// An application left at 115200 (a control panel that ended without its closing
// exchange) is looked for there as the panel's start-up does, and set back to 9600 with
// the panel's closing exchange.
constexpr const char* AppRateQuery = "u?\r\n";
constexpr const char* AppRateConfirm = "U\r\n";
constexpr int AppRateSwitchPauseMs = 25;   // before and after the port's own rate change
constexpr int AppRateSettlePauseMs = 150;  // after the unit's confirmation
constexpr int AppQueryWaitMs = 2600;       // the longest wait for a reply line
constexpr int AppQueryPollMs = 100;

// Pauses in milliseconds.
constexpr int ProbePauseMs = 50;            // after the boot loader probe
constexpr int AppBaudSettlePauseMs = 100;   // after switching the port to 9600
constexpr int AppStatusPauseMs = 200;       // after "s"; whatever came is discarded
constexpr int AppResetPauseMs = 100;        // after the two "~"
constexpr int BootBaudSettlePauseMs = 100;  // after switching the port to 115200
constexpr int SignaturePauseMs = 200;       // after the signature page read

// Sets unitType and bootLoaderAnswered, leaves the port at 115200 baud and the unit in
// its boot loader. A maintenance code that the memory signature contradicts gets the
// incompatibility warning. Ends the program when the technician types the ending code or
// cancels that warning, or with "Connection Lost" when the line fails.
Flow DetectUnitType(UpdateRun& u);

}  // namespace vorn::updater
