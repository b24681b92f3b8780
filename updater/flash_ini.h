#pragma once
// flash.ini in the current folder, or else beside the program (Windows: the folder of
// flash.exe): the maintenance codes and the verification switch.
// Lines are "key=value"; keys in any case, blanks around both sides ignored; blank lines,
// [section] headers and ';' or '#' comments are skipped.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "updater/unit_type.h"

namespace vorn::updater {

constexpr const char* kFlashIniFile = "flash.ini";

// The maintenance codes: what the technician types at the prompt when the unit was
// found in its boot loader. Each may be replaced by a line "<key>=<code>".
struct MaintenanceCode {
  const char* key;    // key in flash.ini
  std::string code;   // upper case
  UnitType unitType;  // ignored when endsProgram
  bool endsProgram;
  const char* statusLine;  // shown when applied; nullptr for the ending code
};
// The built-in codes, overridden by the stream's "<key>=<code>" lines (codes upper-cased,
// empty values ignored).
std::vector<MaintenanceCode> ReadMaintenanceCodes(std::istream& settings);
// From FlashIniPath(), or the built-in codes without it.
std::vector<MaintenanceCode> LoadMaintenanceCodes();
// The code the typed text names, compared upper-cased and untrimmed; nullptr for none.
const MaintenanceCode* FindMaintenanceCode(const std::vector<MaintenanceCode>& codes,
                                           const std::string& typed);

// The verification switch: a line "Verify=0" turns the read-back of the written pages off. Any
// other value, a missing key or a missing file leave it on; the last Verify line counts.
constexpr const char* kVerifyKey = "Verify";
bool ReadVerifySetting(std::istream& settings);
// From FlashIniPath().
bool LoadVerifySetting();

// kFlashIniFile in the current folder when it is there, else the one beside the program
// (ProgramSettingsFolder) when that is there, else empty.
std::string FlashIniPath();

}  // namespace vorn::updater
