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
// The longest record: colon, byte count, offset, type, 255 data bytes and checksum.
constexpr size_t kMaxRecordChars = 1 + 2 * (1 + 2 + 1 + 255 + 1);  // 521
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

// Why a file is refused; nothing of it is then used.
enum class HexRefusal {
  Corrupt,           // a record line that breaks the record rules, at `line`
  SegmentAddresses,  // an extended segment address record (type 02), at `line`
  BeyondMemory,      // a data record past the largest program memory, at `line`
  NoProgramData,     // not one program data byte
  NoEndRecord,       // the file may have been cut short
};
struct HexFault {
  HexRefusal refusal;
  int line;            // from 1, counting every line of the file; 0 for the whole file
  std::string reason;  // for Corrupt: what is wrong with the line
};
// The message box text for a refused file, e.g. "Data File is corrupt at line 3.".
std::string HexFaultText(const HexFault& fault);

struct HexImage {
  Firmware firmware;
  // "Processing Configuration : 000C" etc., in file order.
  std::vector<std::string> statusLines;
  std::optional<HexFault> fault;  // set: nothing else is to be used
};
// Reads up to the exact end record (blanks and tabs around it aside). A UTF-8 byte-order
// mark, blanks and tabs around a record and lines that do not start with a colon
// (blank lines among them) are passed over. Every record line is checked: hexadecimal
// digits only, at most kMaxRecordChars, the length its byte count gives, the checksum,
// a known type (00 to 05; 02 refused as segment addressing), 04 with 2 data bytes, and
// configuration words that fall on one of the eight groups with at least 3 bytes each.
// EndAddress is the end of the highest data record; a record of 0 bytes moves nothing.
// A file without program data or without the end record is refused. Pure: it touches
// nothing but the stream and its result.
HexImage ReadHexImage(std::istream& in);

// The warning before a file that may not fit the unit: OK goes on, Cancel ends the
// program with nothing written.
constexpr const char* kIncompatibleWarning =
    "Warning! You have selected a file that may be incompatible. Press OK to continue.";
constexpr const char* kIncompatibleTitle = "Invalid file";

// Chooses the file for u.unitType (or takes u.firmwareFile when given) and reads it
// into u.firmware (u.firmwareLoaded). With no file for a known unit it returns with only
// fresh configuration groups. A file for a unit of unknown model, or one named
// for another model than u.unitType, gets the incompatibility warning first. Ends the
// program on Cancel at that warning, and when the chosen file cannot be opened, is larger
// than kMaxFirmwareFileBytes or is refused by ReadHexImage.
Flow LoadFirmwareFile(UpdateRun& u);

}  // namespace vorn::updater
