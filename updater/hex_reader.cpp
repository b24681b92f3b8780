#include "updater/hex_reader.h"

#include <algorithm>
#include <string_view>

namespace vorn::updater {

namespace {

// Record layout: colon, count (2), offset (4), type (2), data (2 per byte), checksum (2).
constexpr size_t kCountAt = 1;
constexpr size_t kOffsetAt = 3;
constexpr size_t kTypeAt = 7;
constexpr size_t kDataAt = 9;
constexpr size_t kRecordOverheadChars = 11;

// Record types.
constexpr uint32_t kTypeData = 0x00;
constexpr uint32_t kTypeEnd = 0x01;
constexpr uint32_t kTypeSegmentAddress = 0x02;       // moves the data after it: refused
constexpr uint32_t kTypeStartSegmentAddress = 0x03;  // start addresses carry no data
constexpr uint32_t kTypeLinearAddress = 0x04;
constexpr uint32_t kTypeStartLinearAddress = 0x05;
constexpr uint32_t kLinearAddressBytes = 2;

// What a text editor may put at the start of a file it saves as UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr uint32_t kConfigWordBytes = 4;  // low, high, upper, unused
constexpr uint32_t kConfigWordUsedBytes = 3;
constexpr uint32_t kConfigRegionBytes = kConfigGroups * kConfigWordBytes;  // offsets 0 to 0x1F
constexpr uint32_t kConfigOffsetsWithStatus[] = {0x0C, 0x10, 0x14};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A field read as far as it is hexadecimal.
uint32_t HexField(std::string_view line, size_t at, size_t chars) {
  uint32_t value = 0;
  for (size_t i = at; i < at + chars && i < line.size(); ++i) {
    const int d = HexDigit(line[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return value;
}

uint8_t ByteAt(std::string_view line, size_t at) {
  return static_cast<uint8_t>(HexField(line, at, 2));
}

std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

std::optional<std::string> RecordFault(std::string_view record) {
  if (record.size() > kMaxRecordChars) {
    return "longer than " + std::to_string(kMaxRecordChars) + " characters";
  }
  for (size_t i = 1; i < record.size(); ++i) {
    if (HexDigit(record[i]) < 0) return "not a hexadecimal digit";
  }
  if (record.size() < kRecordOverheadChars ||
      record.size() != kRecordOverheadChars + 2 * ByteAt(record, kCountAt)) {
    return "length does not match the byte count";
  }
  unsigned sum = 0;
  for (size_t i = 1; i < record.size(); i += 2) sum += ByteAt(record, i);
  if ((sum & 0xFF) != 0) return "checksum does not match";
  return std::nullopt;
}

// Each word goes to the group of its own offset, also the later words of a longer
// record. A word that names no group, or has no upper byte, cannot be placed: the
// record is refused rather than leaving that group to the boot loader's "keep".
std::optional<std::string> StoreConfigWords(HexImage& out, std::string_view record, uint32_t offset,
                                            uint32_t count) {
  if (count == 0) return std::nullopt;
  const uint32_t lastWordBytes = count % kConfigWordBytes;
  if (offset % kConfigWordBytes != 0 || offset + count > kConfigRegionBytes) {
    return "configuration word outside the eight configuration words";
  }
  if (lastWordBytes != 0 && lastWordBytes < kConfigWordUsedBytes) {
    return "configuration word of fewer than 3 bytes";
  }
  for (uint32_t k = 0; k * kConfigWordBytes < count; ++k) {
    const uint32_t wordOffset = offset + k * kConfigWordBytes;
    for (uint32_t shown : kConfigOffsetsWithStatus) {
      if (wordOffset == shown)
        out.statusLines.push_back("Processing Configuration : " + Hex(shown, 4));
    }
    const size_t at = kDataAt + 2 * k * kConfigWordBytes;
    const uint8_t b0 = ByteAt(record, at), b1 = ByteAt(record, at + 2), b2 = ByteAt(record, at + 4);
    uint8_t* group = &out.firmware.configBlock[(wordOffset / kConfigWordBytes) * kConfigGroupBytes];
    group[0] = b2;
    group[1] = b0;
    group[2] = b1;
  }
  return std::nullopt;
}

}  // namespace

std::string HexFaultText(const HexFault& fault) {
  switch (fault.refusal) {
    case HexRefusal::Corrupt:
      return "Data File is corrupt at line " + std::to_string(fault.line) + ".";
    case HexRefusal::SegmentAddresses:
      return "Data File uses segment addresses (line " + std::to_string(fault.line) +
             "), which the updater does not read.";
    case HexRefusal::BeyondMemory:
      return "Data File requires a larger memory model.";
    case HexRefusal::NoProgramData:
      return "Data File holds no program data.";
    case HexRefusal::NoEndRecord:
      return "Data File has no end record, so it may be cut short.";
  }
  return "Data File is corrupt.";
}

HexImage ReadHexImage(std::istream& in) {
  HexImage out;
  Firmware& f = out.firmware;
  uint32_t upperAddress = 0;
  bool programData = false;
  bool endRecord = false;
  int n = 0;
  const auto refuse = [&out](HexRefusal refusal, int line, std::string reason = {}) {
    out.fault = HexFault{refusal, line, std::move(reason)};
    return std::move(out);
  };
  for (std::string text; !endRecord && std::getline(in, text);) {
    ++n;
    std::string_view line = text;
    if (n == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    line = Trimmed(line);
    if (line == kEndRecord) {
      endRecord = true;
      continue;
    }
    if (line.empty() || line[0] != ':') continue;
    if (auto reason = RecordFault(line)) return refuse(HexRefusal::Corrupt, n, *reason);

    const uint32_t count = ByteAt(line, kCountAt);
    const uint32_t offset = HexField(line, kOffsetAt, 4);
    switch (ByteAt(line, kTypeAt)) {
      case kTypeData:
        if (upperAddress < kProgramUpperAddressLimit && count > 0) {
          const uint32_t a = upperAddress * 0x10000 + offset;
          // No processor of the family has program memory there.
          if (a + count > kFirmwareImageBytes) return refuse(HexRefusal::BeyondMemory, n);
          for (uint32_t j = 0; j < count; ++j) {
            f.firmwareImage[a + j] = ByteAt(line, kDataAt + 2 * j);
          }
          // Linkers may put a low section last: the highest record decides.
          f.endAddress = std::max(f.endAddress, a + count);
          programData = true;
        } else if (upperAddress == kConfigUpperAddress) {
          if (auto reason = StoreConfigWords(out, line, offset, count)) {
            return refuse(HexRefusal::Corrupt, n, *reason);
          }
        }
        break;
      case kTypeEnd:  // written otherwise than the exact end record: passed over
      case kTypeStartSegmentAddress:
      case kTypeStartLinearAddress:
        break;
      case kTypeSegmentAddress:
        return refuse(HexRefusal::SegmentAddresses, n);
      case kTypeLinearAddress:
        if (count != kLinearAddressBytes) {
          return refuse(HexRefusal::Corrupt, n, "extended address record without 2 data bytes");
        }
        upperAddress = HexField(line, kDataAt, 4);
        break;
      default:
        return refuse(HexRefusal::Corrupt, n, "unknown record type");
    }
  }
  if (!programData) return refuse(HexRefusal::NoProgramData, 0);
  if (!endRecord) return refuse(HexRefusal::NoEndRecord, 0);
  return out;
}

}  // namespace vorn::updater
