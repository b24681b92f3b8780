/*
 * Turns byte images into Intel HEX lines, all built by Record. HexData walks an image in 16-byte
 * records and takes `upper` by reference, so chained calls emit an 04 record only where the upper
 * 16 bits change. HexFile writes the 04 record for 0 itself and seeds `upper` with 0 before
 * calling HexData.
 */
#include "tests/support/hex_writer.h"

#include <algorithm>
#include <cstdio>

namespace vorn::testing {
namespace {

// The checksum is the two's complement of the low byte of count, both offset bytes, type and data:
// count 2, offset 0, type 4, data 00 01 sum to 7, giving F9.
std::string Record(int type, uint32_t offset, const uint8_t* data, size_t n) {
  // Sixteen bytes hold the nine-character header and its terminator; each data byte then reuses it
  // two characters at a time.
  char buf[16];
  unsigned sum = static_cast<unsigned>(n + ((offset >> 8) & 0xFF) + (offset & 0xFF) + type);
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(n), offset & 0xFFFF,
                static_cast<unsigned>(type));
  std::string line = buf;
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", data[i]);
    line += buf;
    sum += data[i];
  }
  std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + buf;
}

}  // namespace

std::string HexRecord(int type, uint32_t offset, const std::vector<int>& data) {
  std::vector<uint8_t> bytes;
  for (int b : data) bytes.push_back(static_cast<uint8_t>(b));
  return Record(type, offset, bytes.data(), bytes.size());
}

std::string UpperRecord(uint32_t upperAddress) {
  const uint8_t data[2] = {static_cast<uint8_t>(upperAddress >> 8),
                           static_cast<uint8_t>(upperAddress)};
  return Record(4, 0, data, 2);
}

std::string HexData(uint32_t from, const std::vector<uint8_t>& bytes, uint32_t& upper,
                    std::string_view lineEnd) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const uint32_t address = from + static_cast<uint32_t>(at);
    // From 0xFFF0 with 32 bytes, the second record's address 0x10000 has upper half 1, so an 04
    // record for 1 precedes it and the record carries only 0000.
    if (address >> 16 != upper) {
      upper = address >> 16;
      text += UpperRecord(upper);
      text += lineEnd;
    }
    text += Record(0, address, bytes.data() + at, std::min<size_t>(16, bytes.size() - at));
    text += lineEnd;
  }
  return text;
}

std::string HexFile(const std::vector<uint8_t>& image, std::string_view lineEnd) {
  uint32_t upper = 0;
  std::string text = UpperRecord(0);
  text += lineEnd;
  text += HexData(0, image, upper, lineEnd);
  text += ":00000001FF";
  text += lineEnd;
  return text;
}

}  // namespace vorn::testing
