#pragma once
// The update sequence of the Update button, from the first probe of the unit to
// "Programming Completed".

#include "updater/updater.h"

namespace vorn::updater {

constexpr int StartPauseMs = 100;  // before the first probe

// True when the whole sequence ran and "Programming Completed" was shown; false when a
// step ended the program (UpdaterView::EndProgram has been called).
bool ProgramUnit(Updater& u);

}  // namespace vorn::updater
