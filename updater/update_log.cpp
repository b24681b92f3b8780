#include "updater/update_log.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "base/csv_file.h"
#include "serial/port_naming.h"
#include "updater/programming.h"

namespace vorn::updater {

namespace {

// What the detection leaves behind tells how it found the model: a boot loader that
// answered the probe leaves only the code to name it; otherwise only the identify query
// finds a VORN7Q_2C, and the signature the other two.
const char* FoundBy(const UpdateRun& u) {
  if (u.bootLoaderAnswered != 0) return "code";
  switch (u.unitType) {
    case kUnitVorn7q2C:
      return "identify";
    case kUnitVorn7q1:
    case kUnitVorn7q2:
      return "signature";
    default:
      return "";
  }
}

// The four characters after the V of "VORN7QC_V0200.hex", as the name holds them.
std::string VersionText(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.size() <= 8 || name[8] != 'V') return "";
  return name.substr(9, 4);
}

std::string OneDecimal(double value) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return std::string(text, r.ptr);
}

}  // namespace

std::string UpdateLogPath() {
  // In the platform's own separators, as a message naming it shows it: on Windows
  // C:\Users\<name>\AppData\Local\vorn7q\updates.csv.
  return (std::filesystem::path(XdgFolder("XDG_STATE_HOME", ".local/state")) / "vorn7q" /
          "updates.csv")
      .string();
}

std::string UpdateLogRow(const UpdateRun& u, int port, std::chrono::system_clock::time_point start,
                         std::chrono::system_clock::time_point end) {
  const bool identified = u.identified != nullptr;
  const std::chrono::duration<double> seconds = end - start;
  const std::string foundBy = FoundBy(u);
  // "unknown model" only for a unit whose model the code left open.
  return CsvRow({IsoLocalTime(start), "COM" + std::to_string(port), foundBy,
                 foundBy.empty() ? "" : ModelName(u.unitType),
                 identified ? "0x" + Hex(u.identified->deviceId, 4) : "",
                 identified ? u.identified->partName : "", u.firmwarePath,
                 VersionText(u.firmwarePath), std::to_string(u.pagesWritten),
                 u.verify ? "on" : "off", std::to_string(u.pagesRewritten), u.ending,
                 OneDecimal(std::max(seconds.count(), 0.0)),
                 u.startWordRead ? StartWordDigits(*u.startWordRead) : ""});
}

bool AppendUpdateLog(const UpdateRun& u, int port, std::chrono::system_clock::time_point start,
                     std::string& error) {
  const std::string path = UpdateLogPath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) {
    error = std::filesystem::path(path).parent_path().string() + ": " + ec.message();
    return false;
  }
  // A file begun before the start word was recorded keeps its header; the new column
  // comes last, so its rows still read field by field as before.
  std::string first;
  if (std::ifstream in(path, std::ios::binary); in && std::getline(in, first)) {
    if (!first.empty() && first.back() == '\r') first.pop_back();
  }
  const char* header = first == kUpdateLogHeaderWithoutStartWord ? kUpdateLogHeaderWithoutStartWord
                                                                 : kUpdateLogHeader;
  CsvAppender log;
  return log.Open(path, header, error) &&
         log.Append(UpdateLogRow(u, port, start, std::chrono::system_clock::now()), error);
}

std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<RecordedStartWord> FindRecordedStartWord(UnitType unitType, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const std::vector<std::string> header = SplitCsvLine(line);
  const auto column = [&header](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const size_t timeAt = column("start_time"), modelAt = column("model");
  // An older file's header lacks the column: its rows written since carry it last.
  const size_t wordAt = std::min(column("start_word"), header.size());
  std::optional<RecordedStartWord> newest;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitCsvLine(line);
    if (f.size() <= std::max({timeAt, modelAt, wordAt}) || f[modelAt] != ModelName(unitType)) {
      continue;
    }
    const std::string& digits = f[wordAt];
    if (digits.size() != 6 ||
        digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
      continue;
    }
    StartWord word{};
    for (size_t i = 0; i < word.size(); ++i) {
      word[i] = static_cast<uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    }
    if (word[0] != kGotoOpcode) continue;
    // "2026-12-13T10:41:07.042+01:00" -> "2026-12-13 10:41"
    std::string when = f[timeAt].substr(0, 16);
    if (when.size() > 10 && when[10] == 'T') when[10] = ' ';
    newest = RecordedStartWord{word, when};
  }
  return newest;
}

std::optional<std::string> FindRecordedFirmwareFile(UnitType unitType, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const std::vector<std::string> header = SplitCsvLine(line);
  const auto column = [&header](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const size_t modelAt = column("model"), fileAt = column("firmware_file"),
               endingAt = column("ending");
  std::optional<std::string> newest;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitCsvLine(line);
    if (f.size() <= std::max({modelAt, fileAt, endingAt}) || f[modelAt] != ModelName(unitType) ||
        f[endingAt] != "Programming Completed" || f[fileAt].empty()) {
      continue;
    }
    newest = f[fileAt];
  }
  return newest;
}

}  // namespace vorn::updater
