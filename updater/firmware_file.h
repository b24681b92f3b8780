#pragma once
// The firmware file for the detected model: its choice by name and version, and its load
// into the program memory image and the configuration groups (the text read by
// updater/hex_reader.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "updater/hex_reader.h"
#include "updater/updater.h"

namespace vorn::updater {

// Far more than any image this processor family holds takes in HEX text (1-byte
// records of 0x2ABFF bytes are about 2.4 MB); a larger file is refused unread.
constexpr uintmax_t kMaxFirmwareFileBytes = 4 * 1024 * 1024;

// The file-name pattern per UnitType; nullptr for an unidentified unit.
const char* FirmwarePattern(UnitType unitType);
// The model whose pattern the file's name (a bare name or a path) matches, letter case
// aside; kUnitUnknown for none.
UnitType ModelNamedByFile(const std::string& fileName);
// The version in a name such as VORN7QC_V0110.hex: with a capital V as the ninth
// character, the leading number (digits, optionally with a point) of the next four,
// rounded; 0 otherwise.
int16_t FirmwareVersion(std::string_view name);
// The first name, replaced only by a later one of strictly greater version.
std::string ChooseCandidate(const std::vector<std::string>& names);
// Regular files of the current folder matching the pattern, letter case aside (firmware
// files are released with a lower-case ".hex" and may be copied in upper case), in the
// order the folder lists them; none when the folder cannot be listed.
std::vector<std::string> ListMatchingFiles(const char* pattern);

// The warning before a file that may not fit the unit: OK goes on, Cancel ends the
// program with nothing written.
constexpr const char* kIncompatibleWarning =
    "Warning! You have selected a file that may be incompatible. Press OK to continue.";
constexpr const char* kIncompatibleTitle = "Invalid file";

// Cancel at the warning: the run ends with nothing written and says where the unit is
// and the next step. A power cycle back to its application is named only for a unit this
// run sent to its boot loader from there, with nothing written.
Flow EndOnCancelledWarning(UpdateRun& u);

// Chooses the file for u.unitType (or takes u.firmwareFile when given) and reads it
// into u.firmware (u.firmwareLoaded). With no file for a known unit it returns with only
// fresh configuration groups. A file for a unit of unknown model, or one named
// for another model than u.unitType, gets the incompatibility warning first. Ends the
// program on Cancel at that warning, and when the chosen file cannot be opened, is larger
// than kMaxFirmwareFileBytes or is refused by ReadHexImage.
Flow LoadFirmwareFile(UpdateRun& u);

}  // namespace vorn::updater
