#pragma once
// The firmware file for the detected model, and its Intel HEX text read into the program
// memory image and the configuration groups.
//
// File byte addresses are twice the processor's program addresses: each instruction word
// takes 4 bytes of the file's address space (low, middle, upper, unused). The
// configuration words lie in their own region, extended address 0x01F0.

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/updater.h"

namespace vorn::updater {

// Extended linear addresses (record type 04) that hold program data: 0, 1 and 2.
constexpr uint32_t kProgramUpperAddressLimit = 3;
constexpr uint32_t kConfigUpperAddress = 0x01F0;
constexpr const char* kEndRecord = ":00000001FF";

// The file-name pattern per UnitType; nullptr for an unidentified unit.
const char* FirmwarePattern(int16_t unitType);
// The version in a name such as VORN7QC_V0110.hex: with a capital V as the ninth
// character, the leading number (digits, optionally with a point) of the next four,
// rounded; 0 otherwise.
int16_t FirmwareVersion(std::string_view name);
// The first name, replaced only by a later one of strictly greater version.
std::string ChooseCandidate(const std::vector<std::string>& names);
// Regular files of the current folder matching the pattern, letter case aside (firmware
// files are released with a lower-case ".hex" and may be copied in upper case), in the
// order the folder lists them.
std::vector<std::string> ListMatchingFiles(const char* pattern);

struct HexFault {
  int line;  // from 1, counting every line of the file
  std::string reason;
};
struct HexImage {
  Firmware firmware;
  // "Processing Configuration : 000C" etc., in file order.
  std::vector<std::string> statusLines;
  std::optional<HexFault> fault;  // set: nothing else is to be used
};
// Reads up to the exact end record. Every record line (a line starting with a colon) is
// checked first: hexadecimal digits only, the length its byte count gives (trailing
// blanks and CR aside) and the checksum. Other lines are skipped.
HexImage ReadHexImage(std::istream& in);

// Chooses the file for u.unitType (or takes u.firmwareFile when given) and reads it
// into u.firmware (u.firmwareLoaded). With no file for a known unit it returns with only fresh configuration groups. Ends the
// program on Cancel at the incompatibility warning, and when the chosen file cannot be
// opened or is corrupt.
Flow LoadFirmwareFile(Updater& u);

}  // namespace vorn::updater
