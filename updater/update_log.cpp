#include "updater/update_log.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "base/csv_file.h"
#include "serial/port_naming.h"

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
                 OneDecimal(std::max(seconds.count(), 0.0))});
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
  CsvAppender log;
  return log.Open(path, kUpdateLogHeader, error) &&
         log.Append(UpdateLogRow(u, port, start, std::chrono::system_clock::now()), error);
}

}  // namespace vorn::updater
