#include "updater/firmware_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "base/number_text.h"

namespace vorn::updater {

namespace {

// A file-name pattern of the firmware table against a name, letter case aside, as the
// file systems of both platforms list them: '*' any run of characters, '?' one.
bool NameMatches(std::string_view pattern, std::string_view name) {
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct PatternRow {
  UnitType unitType;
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

const FileDialogRequest kHexFileDialog{"Select Hex File To Load", "Hex File", "*.HEX", "HEX"};

}  // namespace

const char* FirmwarePattern(UnitType unitType) {
  for (const PatternRow& row : kPatterns) {
    if (row.unitType == unitType) return row.pattern;
  }
  return nullptr;
}

UnitType ModelNamedByFile(const std::string& fileName) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  for (const PatternRow& row : kPatterns) {
    if (NameMatches(row.pattern, name)) return row.unitType;
  }
  return kUnitUnknown;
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
  // The error_code forms throughout: a folder that cannot be listed, or stops being
  // listable halfway, ends the listing, never the program.
  for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    if (it->is_regular_file(typeEc) && NameMatches(pattern, name)) {
      names.push_back(name);
    }
  }
  return names;
}

Flow EndOnCancelledWarning(UpdateRun& u) {
  const bool backToApplication =
      u.bootLoaderAnswered == 0 && !u.heldRequestFinished && u.pagesWritten == 0;
  u.ShowStatus(
      KeepOnFirst(u) +
      "The unit stays in its boot loader: " + NextStepText(u, NextStep::AgainWithCodeAndFile) +
      (backToApplication ? ", or switch it off and on to return to its application" : "") + ".");
  u.ending = kIncompatibleTitle;
  u.view.EndProgram(0);
  return Flow::Ended;
}

Flow LoadFirmwareFile(UpdateRun& u) {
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
  // A file named for another model would leave the unit with firmware that does not fit
  // its hardware: it gets the same warning as a file for a unit of unknown model.
  const UnitType named = ModelNamedByFile(fileName);
  const bool otherModel =
      u.unitType != kUnitUnknown && named != kUnitUnknown && named != u.unitType;
  if (otherModel) {
    u.ShowStatus(std::filesystem::path(fileName).filename().string() + " is named for a " +
                 ModelName(named) + ", not a " + ModelName(u.unitType) + ".");
  }
  if ((u.unitType == kUnitUnknown || otherModel) &&
      u.view.MessageBox(kIncompatibleWarning, kIncompatibleTitle, Buttons::OkCancel) ==
          Answer::Cancel) {
    return EndOnCancelledWarning(u);
  }
  u.ShowStatus("Process Data File:  " + fileName);
  u.firmwarePath = fileName;

  // Pages are only ever written from an image read from a file.
  std::ifstream file(fileName, std::ios::binary);
  if (!isFile(fileName) || !file) {
    return EndWithInvalidFile(u, "Data File cannot be opened.");
  }
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  if (!ec && size > kMaxFirmwareFileBytes) {
    return EndWithInvalidFile(u, "Data File is too large for a firmware image.");
  }
  HexImage image = ReadHexImage(file);
  if (file.bad()) return EndWithInvalidFile(u, "Data File cannot be read.");
  if (image.fault) return EndWithInvalidFile(u, HexFaultText(*image.fault));
  for (const std::string& line : image.statusLines) u.ShowStatus(line);
  u.firmware = std::move(image.firmware);
  u.firmwareLoaded = true;
  return Flow::Go;
}

}  // namespace vorn::updater
