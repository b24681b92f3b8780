#pragma once
// The update sequence of the Update button, from the first probe of the unit to
// "Programming Completed".

#include "updater/updater.h"

namespace vorn::updater {

constexpr int kStartPauseMs = 100;  // before the first probe
// The last status line and the box when no page was written.
constexpr const char* kNoFirmwareWritten = "No firmware was written.";
// The same for a unit found in its boot loader: then neither configuration nor reset
// goes out. The step (NextStepText) follows.
constexpr const char* kNoFirmwareStaysInBootLoader =
    "No firmware was written. The unit stays in its boot loader: ";
// After a held request was finished, a file without configuration words cannot mend the
// configuration group the cut left half written: no page, no reset.
constexpr const char* kNoConfigurationToMend =
    " holds no configuration words, so the configuration an update that was cut off may "
    "have left half written cannot be written again. Nothing was written. The unit stays in "
    "its boot loader: ";
// Said before the end of a run that read no page back (--no-verify, Verify=0).
constexpr const char* kVerificationOff =
    "Verification is off: the pages written were not read back.";

// The endings after the configuration when the reset was not seen through.
constexpr const char* kResetNotSent =
    "Update stopped after programming; the reset was not sent: switch the unit off and on.";
constexpr const char* kStoppedInResetPause =
    "Update stopped after programming, in the pause after the reset: if the unit does not "
    "start its application, switch it off and on.";
// The ending of a --read-start-word run.
constexpr const char* kStartWordRead = "Start Word Read";

// True when the whole sequence ran and "Programming Completed" was shown; false when a
// step ended the program (UpdaterView::EndProgram has been called), also when the
// sequence ran without a firmware file and ended with kNoFirmwareWritten.
bool ProgramUnit(UpdateRun& u);

// A window's Update: ProgramUnit, then the run's row in the update log for `port`; a row
// that could not be written is said in the status list. Returns ProgramUnit's result.
bool ProgramUnitAndLog(UpdateRun& u, int port);

}  // namespace vorn::updater
