#pragma once
// Which model is attached, and bringing it from its application into its boot loader.

#include <istream>
#include <string>
#include <vector>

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

// Pauses in milliseconds.
constexpr int ProbePauseMs = 50;            // after the boot loader probe
constexpr int AppBaudSettlePauseMs = 100;   // after switching the port to 9600
constexpr int AppStatusPauseMs = 200;       // after "s"; whatever came is discarded
constexpr int AppResetPauseMs = 100;        // after the two "~"
constexpr int BootBaudSettlePauseMs = 100;  // after switching the port to 115200
constexpr int SignaturePauseMs = 200;       // after the signature page read

// The maintenance codes: what the technician types at the prompt when the unit was
// found in its boot loader. Each may be replaced in flash.ini (current folder) by a
// line "<key>=<code>".
struct MaintenanceCode {
  const char* key;   // key in flash.ini
  std::string code;  // upper case
  int16_t unitType;  // ignored when endsProgram
  bool endsProgram;
  const char* statusLine;  // shown when applied; nullptr for the ending code
};
constexpr const char* kMaintenanceCodesFile = "flash.ini";
// The built-in codes, overridden by the stream's "<key>=<code>" lines (keys in any case,
// blanks around both sides ignored, codes upper-cased, empty values ignored; other
// lines, [section] headers and ';' or '#' comments are skipped).
std::vector<MaintenanceCode> ReadMaintenanceCodes(std::istream& settings);
// From kMaintenanceCodesFile in the current folder, or the built-in codes without it.
std::vector<MaintenanceCode> LoadMaintenanceCodes();

// flash.ini also holds the verification switch: a line "Verify=0" (same line rules as
// the codes) turns the read-back of the written pages off. Any other value, a missing
// key or a missing file leave it on; the last Verify line counts.
constexpr const char* kVerifyKey = "Verify";
bool ReadVerifySetting(std::istream& settings);
// From kMaintenanceCodesFile in the current folder.
bool LoadVerifySetting();

// Sets unitType and bootLoaderAnswered, leaves the port at 115200 baud and the unit in
// its boot loader. Ends the program when the technician types the ending code, or with
// "Connection Lost" when the line fails.
Flow DetectUnitType(Updater& u);

}  // namespace vorn::updater
