#pragma once
// Which model is attached, and bringing it from its application into its boot loader.

#include "updater/updater.h"

namespace vorn::updater {

// Application-mode exchange at kPowerUpBaud (serial/serial_port.h).
constexpr const char* kAppStatusCommand = "s\r\n";
constexpr const char* kAppIdentifyQuery = "i?\r\n";
constexpr int kAppIdentifyReplyBytes = 5;  // a VORN7Q_2C starts it with "000"
constexpr const char* kAppResetToBootLoader = "~~";
// The probe's reply counts that mean "already in the boot loader": exactly the
// identification's 8 bytes, or a flood of more than this many.
constexpr int kProbeFloodBytes = 850;
// Where the model signature lies: the page at this program address, reply bytes at these
// positions (counted from 1).
constexpr uint32_t kSignaturePageAddress = 0x400;
constexpr int kSignaturePositions[3] = {2, 18, 41};

// An application left at 115200 (a control panel that ended without its closing
// exchange) is looked for there as the panel's start-up does, and set back to 9600 with
// the panel's closing exchange.
constexpr const char* kAppRateQuery = "u?\r\n";
constexpr const char* kAppRateConfirm = "U\r\n";
constexpr int kAppQueryWaitMs = 2600;  // the longest wait for a reply line
constexpr int kAppQueryPollMs = 100;

// Pauses in milliseconds.
constexpr int kProbePauseMs = 50;            // after the boot loader probe
constexpr int kAppBaudSettlePauseMs = 100;   // after switching the port to 9600
constexpr int kAppStatusPauseMs = 200;       // after "s"; whatever came is discarded
constexpr int kAppResetPauseMs = 100;        // after the two "~"
constexpr int kBootBaudSettlePauseMs = 100;  // after switching the port to 115200
// The unit's boot loader listens this long after the second "~": no request goes to it
// sooner.
constexpr int kBootLoaderStartMs = 200;
static_assert(kAppResetPauseMs + kBootBaudSettlePauseMs >= kBootLoaderStartMs);
constexpr int kSignaturePauseMs = 200;  // after the signature page read

// Sets unitType and bootLoaderAnswered, leaves the port at 115200 baud and the unit in
// its boot loader. A maintenance code that the memory signature contradicts gets the
// incompatibility warning. Ends the program when the technician types the ending code or
// cancels that warning, or with "Connection Lost" when the line fails.
Flow DetectUnitType(UpdateRun& u);

}  // namespace vorn::updater
