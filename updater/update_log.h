#pragma once
// The update log: one CSV row per update, from the window and from the command line,
// appended to updates.csv in $XDG_STATE_HOME/vorn7q (default ~/.local/state/vorn7q), so
// a technician can tell afterwards which unit got which firmware, also once the window
// has closed itself.
//
//   start_time,port,found_by,model,device_id,processor,firmware_file,firmware_version,
//   pages_written,verify,rewrites,ending,seconds,start_word
//
// found_by is how the model was found: "identify" (the VORN7Q_2C's answer to "i?"),
// "signature" (the bytes of the page at 0x400), "code" (the unit was in its boot loader
// and the maintenance code named it), empty when the run ended before. The ending is
// the title of the box that ended the run, "Update stopped ..." for a stop, or
// "Programming Completed". start_word is page 0's first word as the run read it
// ("040200", upper byte first), empty when it read none. Files written before that
// column was added keep their header and get the new rows with it as a last field.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace vorn::updater {

inline constexpr const char* kUpdateLogHeader =
    "start_time,port,found_by,model,device_id,processor,firmware_file,firmware_version,"
    "pages_written,verify,rewrites,ending,seconds,start_word";
// The header of the files written before the start word was recorded.
inline constexpr const char* kUpdateLogHeaderWithoutStartWord =
    "start_time,port,found_by,model,device_id,processor,firmware_file,firmware_version,"
    "pages_written,verify,rewrites,ending,seconds";

// $XDG_STATE_HOME/vorn7q/updates.csv, or ~/.local/state/vorn7q/updates.csv.
std::string UpdateLogPath();

// The run that just ended on COM`port`, started at `start`, as one row (with its LF).
std::string UpdateLogRow(const UpdateRun& u, int port, std::chrono::system_clock::time_point start,
                         std::chrono::system_clock::time_point end);

// Appends the row to UpdateLogPath(), making the folder when needed; false with why in
// `error`. Called by both faces where a run ends.
bool AppendUpdateLog(const UpdateRun& u, int port, std::chrono::system_clock::time_point start,
                     std::string& error);

// One CSV line split into its fields (RFC 4180 quotes).
std::vector<std::string> SplitCsvLine(const std::string& line);

// The newest good start word (a jump) the update log holds for a model, and the day and
// minute it was read ("2026-12-13 10:41").
struct RecordedStartWord {
  StartWord word;
  std::string when;
};
std::optional<RecordedStartWord> FindRecordedStartWord(UnitType unitType,
                                                       const std::string& path = UpdateLogPath());

// The firmware file of the newest update of a model the log records as completed, as
// the log holds it (a name or a path); none when it records no such update.
std::optional<std::string> FindRecordedFirmwareFile(UnitType unitType,
                                                    const std::string& path = UpdateLogPath());

}  // namespace vorn::updater
