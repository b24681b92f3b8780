#include "updater/firmware_file.h"

#include <fnmatch.h>

#include <filesystem>
#include <fstream>

#include "serial/number_text.h"

namespace vorn::updater {

namespace {

struct PatternRow {
  int16_t unitType;
  const char* pattern;
};
constexpr PatternRow kPatterns[] = {
    // UnitType       file-name pattern
    {kUnitVorn7q2C, "VORN7QC_V*.hex"},
    {kUnitVorn7q1, "VORN7Q1_V*.hex"},
    {kUnitVorn7q2, "VORN7Q2_V*.hex"},
};

constexpr size_t kVersionMarkIndex = 8;  // the V after the 8-character prefix
constexpr size_t kVersionChars = 4;

// Record layout: colon, count (2), offset (4), type (2), data (2 per byte), checksum (2).
constexpr size_t kCountAt = 1;
constexpr size_t kOffsetAt = 3;
constexpr size_t kTypeAt = 7;
constexpr size_t kDataAt = 9;
constexpr size_t kRecordOverheadChars = 11;

constexpr uint32_t kConfigWordBytes = 4;  // low, high, upper, unused
constexpr uint32_t kConfigOffsetsWithStatus[] = {0x0C, 0x10, 0x14};

const FileDialogRequest kHexFileDialog{"Select Hex File To Load", "Hex File", "*.HEX", "HEX"};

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

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

std::optional<std::string> RecordFault(std::string_view line) {
  const std::string_view record = WithoutTrailingBlanks(line);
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

void StoreConfigWords(HexImage& out, std::string_view line, uint32_t offset, uint32_t count) {
  // Each word goes to the group of its own offset, also the later words of a longer
  // record; a word whose offset names no group is left out.
  for (uint32_t k = 0; (k * kConfigWordBytes) + 3 <= count; ++k) {
    const uint32_t wordOffset = offset + k * kConfigWordBytes;
    if (wordOffset % kConfigWordBytes != 0 || wordOffset / kConfigWordBytes >= kConfigGroups) {
      continue;
    }
    for (uint32_t shown : kConfigOffsetsWithStatus) {
      if (wordOffset == shown)
        out.statusLines.push_back("Processing Configuration : " + Hex(shown, 4));
    }
    const size_t at = kDataAt + 2 * k * kConfigWordBytes;
    const uint8_t b0 = ByteAt(line, at), b1 = ByteAt(line, at + 2), b2 = ByteAt(line, at + 4);
    uint8_t* group = &out.firmware.configBlock[(wordOffset / kConfigWordBytes) * kConfigGroupBytes];
    group[0] = b2;
    group[1] = b0;
    group[2] = b1;
  }
}

}  // namespace

const char* FirmwarePattern(int16_t unitType) {
  for (const PatternRow& row : kPatterns) {
    if (row.unitType == unitType) return row.pattern;
  }
  return nullptr;
}

int16_t FirmwareVersion(std::string_view name) {
  if (name.size() <= kVersionMarkIndex || name[kVersionMarkIndex] != 'V') return 0;
  const std::string_view chars = name.substr(kVersionMarkIndex + 1, kVersionChars);
  // Digits with at most one point; ReadNumber then reads exactly that text.
  size_t end = 0;
  bool point = false;
  while (end < chars.size() &&
         ((chars[end] >= '0' && chars[end] <= '9') || (chars[end] == '.' && !point))) {
    point = point || chars[end] == '.';
    ++end;
  }
  return static_cast<int16_t>(RoundHalfEven(ReadNumber(chars.substr(0, end))));
}

std::string ChooseCandidate(const std::vector<std::string>& names) {
  std::string candidate;
  for (const std::string& name : names) {
    if (candidate.empty() || FirmwareVersion(name) > FirmwareVersion(candidate)) candidate = name;
  }
  return candidate;
}

std::vector<std::string> ListMatchingFiles(const char* pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

HexImage ReadHexImage(std::istream& in) {
  HexImage out;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (line == kEndRecord) break;
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].empty() || lines[n][0] != ':') continue;
    if (auto reason = RecordFault(lines[n])) {
      out.fault = HexFault{static_cast<int>(n + 1), *reason};
      return out;
    }
  }

  Firmware& f = out.firmware;
  uint32_t upperAddress = 0;
  for (const std::string& line : lines) {
    if (line == kEndRecord) break;
    if (line.empty() || line[0] != ':') continue;
    const uint32_t count = ByteAt(line, kCountAt);
    const uint32_t offset = HexField(line, kOffsetAt, 4);
    const std::string_view type = std::string_view(line).substr(kTypeAt, 2);
    if (type == "04") {
      upperAddress = HexField(line, kDataAt, 4);
    } else if (type == "00" && upperAddress < kProgramUpperAddressLimit) {
      const uint32_t a = upperAddress * 0x10000 + offset;
      // Bytes past the image are dropped; EndAddress still shows how far the file
      // reaches, so the size check refuses it.
      for (uint32_t j = 0; j < count && a + j < kFirmwareImageBytes; ++j) {
        f.firmwareImage[a + j] = ByteAt(line, kDataAt + 2 * j);
      }
      f.endAddress = a + count;
    } else if (type == "00" && upperAddress == kConfigUpperAddress) {
      StoreConfigWords(out, line, offset, count);
    }
  }
  return out;
}

Flow LoadFirmwareFile(Updater& u) {
  u.firmwareLoaded = false;
  const char* pattern = FirmwarePattern(u.unitType);
  const std::string candidate = !u.firmwareFile.empty() ? u.firmwareFile
                                : pattern != nullptr ? ChooseCandidate(ListMatchingFiles(pattern))
                                                     : std::string();
  u.firmware.configBlock = FreshConfigBlock();

  std::error_code ec;
  const auto isFile = [&ec](const std::string& name) {
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
  };
  const std::string fileName =
      isFile(candidate) ? candidate : u.view.OpenFileDialog(kHexFileDialog);
  if (!isFile(fileName) && u.unitType != kUnitUnknown) return Flow::Go;
  if (u.unitType == kUnitUnknown &&
      u.view.MessageBox(
          "Warning! You have selected a file that may be incompatible. Press OK to continue.",
          "Invalid file", Buttons::OkCancel) == Answer::Cancel) {
    u.view.EndProgram(0);
    return Flow::Ended;
  }
  u.ShowStatus("Process Data File:  " + fileName);

  // Pages are only ever written from an image read from a file.
  std::ifstream file(fileName, std::ios::binary);
  if (!isFile(fileName) || !file) {
    return EndWithMessage(u, "Data File cannot be opened.", "Invalid Hex File");
  }
  HexImage image = ReadHexImage(file);
  if (file.bad()) return EndWithMessage(u, "Data File cannot be read.", "Invalid Hex File");
  if (image.fault) {
    return EndWithMessage(u,
                          "Data File is corrupt at line " + std::to_string(image.fault->line) + ".",
                          "Invalid Hex File");
  }
  for (const std::string& line : image.statusLines) u.ShowStatus(line);
  u.firmware = std::move(image.firmware);
  u.firmwareLoaded = true;
  return Flow::Go;
}

}  // namespace vorn::updater
