#include "updater/stop_point.h"

namespace vorn::updater {

Flow StopPoint(UpdateRun& u, const std::string& where) {
  if (!u.stopRequested.load()) return Flow::Go;
  u.ending = "Update stopped " + where;
  // A unit left in its boot loader (part of its firmware written, perhaps) waits there
  // for the next run, which needs its code.
  std::string text = u.ending;
  if (u.inBootLoader) {
    text += ". ";
    if (u.pagesWritten > 0 || MustKeepSwitchedOn(u)) text += std::string(kKeepSwitchedOn) + " ";
    text += "The unit waits in its boot loader: " + NextStepText(u, NextStep::AgainWithCode) + ".";
  }
  u.ShowStatus(text);
  // No drain: the unit owes nothing at a boundary, and a stop must be quick.
  u.port.ClosePort();
  u.view.EndProgram(0);
  return Flow::Ended;
}

}  // namespace vorn::updater
