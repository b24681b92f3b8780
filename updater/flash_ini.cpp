/*
 * Turns flash.ini into the maintenance-code table and the verification switch. FlashIniPath picks
 * the file, and the Load functions open it afresh on each call. Both Read functions pass it
 * through ForEachSetting, which hands each line's upper-cased key and trimmed value to a lambda.
 * With no file, or one that will not open, the result is the built-in codes and verification on.
 */
#include "updater/flash_ini.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/program_folder.h"
#include "updater/updater.h"

namespace vorn::updater {

namespace {

// Built once on the first call and copied by each reader. FindMaintenanceCode takes the first row
// whose code matches. So if flash.ini gives Code_Unknown the same code as Code_VORN7Q_2C, the
// VORN7Q_2C row still wins.
const std::vector<MaintenanceCode>& BuiltInCodes() {
  // In the order the prompt checks them.
  static const std::vector<MaintenanceCode> codes = {
      // key in flash.ini  code     UnitType       ends   status line
      {"Code_VORN7Q_2C", "WAXEN", kUnitVorn7q2C, false, "Found VORN7Q_2C"},
      {"Code_VORN7Q_2", "KVAT2", kUnitVorn7q2, false, "Found VORN7Q_2"},
      {"Code_Exit", "EXIT", kUnitUnknown, true, nullptr},
      {"Code_VORN7Q_1", "KVAT1", kUnitVorn7q1, false, "Found VORN7Q_1"},
      {"Code_Unknown", "BRISK", kUnitUnknown, false, "Found UNKNOWN"},
  };
  return codes;
}

std::string Trim(std::string_view text) {
  // Carriage return counts as blank too, so a CRLF file read on Linux, where getline leaves the
  // '\r', still parses.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Upper(std::string text) {
  // The unsigned char cast keeps toupper defined for bytes above 0x7F.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Calls `use` with the key (upper case) and the value (trimmed) of every "key=value" line
// of flash.ini; blank lines, comments (";", "#") and section heads ("[") are passed over.
template <typename Use>
void ForEachSetting(std::istream& settings, Use use) {
  std::string line;
  while (std::getline(settings, line)) {
    const std::string text = Trim(line);
    // The split is at the first '=': "Verify=0=1" yields the value "0=1", and a line starting with
    // '=' yields an empty key that matches no row.
    const size_t eq = text.find('=');
    if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[' ||
        eq == std::string::npos) {
      continue;
    }
    use(Upper(Trim(std::string_view(text).substr(0, eq))),
        Trim(std::string_view(text).substr(eq + 1)));
  }
}

}  // namespace

std::vector<MaintenanceCode> ReadMaintenanceCodes(std::istream& settings) {
  std::vector<MaintenanceCode> codes = BuiltInCodes();
  ForEachSetting(settings, [&codes](const std::string& key, const std::string& text) {
    const std::string value = Upper(text);
    // An empty code would match a cancelled prompt; it keeps the built-in one.
    if (value.empty()) return;
    // Every row with that key is set, and a key repeated later in the file overwrites the earlier
    // value.
    for (MaintenanceCode& c : codes) {
      if (Upper(c.key) == key) c.code = value;
    }
  });
  return codes;
}

std::string FlashIniPath() {
  std::error_code ec;
  if (std::filesystem::is_regular_file(kFlashIniFile, ec)) return kFlashIniFile;
  const std::filesystem::path folder = ProgramSettingsFolder();
  if (folder.empty()) return {};
  const std::filesystem::path beside = folder / kFlashIniFile;
  return std::filesystem::is_regular_file(beside, ec) ? beside.string() : std::string();
}

std::vector<MaintenanceCode> LoadMaintenanceCodes() {
  const std::string path = FlashIniPath();
  if (path.empty()) return BuiltInCodes();
  std::ifstream file(path);
  if (!file) return BuiltInCodes();
  return ReadMaintenanceCodes(file);
}

bool ReadVerifySetting(std::istream& settings) {
  bool verify = true;
  ForEachSetting(settings, [&verify](const std::string& key, const std::string& value) {
    // Only the exact trimmed text 0 switches verification off; "00" or "off" leave it on.
    if (key == Upper(kVerifyKey)) verify = value != "0";
  });
  return verify;
}

bool LoadVerifySetting() {
  const std::string path = FlashIniPath();
  if (path.empty()) return true;
  std::ifstream file(path);
  return !file || ReadVerifySetting(file);
}

const MaintenanceCode* FindMaintenanceCode(const std::vector<MaintenanceCode>& codes,
                                           const std::string& typed) {
  // The typed text is not trimmed, so a stray blank before or after a code finds no row.
  const std::string upper = Upper(typed);
  for (const MaintenanceCode& c : codes) {
    if (upper == c.code) return &c;
  }
  return nullptr;
}

}  // namespace vorn::updater
