#pragma once
// The update sequence of the Update button, from the first probe of the unit to
// "Programming Completed".

#include "updater/updater.h"

namespace vorn::updater {

constexpr int kStartPauseMs = 100;  // before the first probe
// The last status line and the box when no page was written.
constexpr const char* kNoFirmwareWritten = "No firmware was written.";
// The same for a unit found in its boot loader: then neither configuration nor reset
// goes out.
constexpr const char* kNoFirmwareStaysInBootLoader =
    "No firmware was written. The unit stays in its boot loader: choose a firmware file and "
    "press Update again.";

// True when the whole sequence ran and "Programming Completed" was shown; false when a
// step ended the program (UpdaterView::EndProgram has been called), also when the
// sequence ran without a firmware file and ended with kNoFirmwareWritten.
bool ProgramUnit(UpdateRun& u);

}  // namespace vorn::updater
