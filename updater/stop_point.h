#pragma once
// Ending an update on request (SIGINT, SIGTERM, SIGHUP) at a boundary between two
// exchanges, so the boot loader is never left holding half a page or half a
// configuration write.

#include <string>

#include "updater/updater.h"

namespace vorn::updater {

// When u.stopRequested is set: shows "Update stopped " + where (e.g. "before writing
// Program Memory Bank: &H001000"), closes the port and ends the program with exit code 0;
// nothing more is sent. Otherwise Flow::Go.
Flow StopPoint(UpdateRun& u, const std::string& where);

}  // namespace vorn::updater
