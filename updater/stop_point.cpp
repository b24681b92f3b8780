#include "updater/stop_point.h"

namespace vorn::updater {

Flow StopPoint(UpdateRun& u, const std::string& where) {
  if (!u.stopRequested.load()) return Flow::Go;
  u.ending = "Update stopped " + where;
  u.ShowStatus(u.ending);
  // No drain: the unit owes nothing at a boundary, and a stop must be quick.
  u.port.ClosePort();
  u.view.EndProgram(0);
  return Flow::Ended;
}

}  // namespace vorn::updater
