#pragma once
// The Intel HEX reader: a firmware file's text read into the program memory image and the
// configuration groups, or the line and reason it is refused for.
//
// File byte addresses are twice the processor's program addresses: each instruction word
// takes 4 bytes of the file's address space (low, middle, upper, unused). The
// configuration words lie in their own region, extended address 0x01F0.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace vorn::updater {

// Extended linear addresses (record type 04) that hold program data: 0, 1 and 2.
constexpr uint32_t kProgramUpperAddressLimit = 3;
constexpr uint32_t kConfigUpperAddress = 0x01F0;
constexpr const char* kEndRecord = ":00000001FF";
// The longest record: colon, byte count, offset, type, 255 data bytes and checksum.
constexpr size_t kMaxRecordChars = 1 + 2 * (1 + 2 + 1 + 255 + 1);  // 521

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

}  // namespace vorn::updater
