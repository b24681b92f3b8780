#pragma once
// Finding a unit whose application listens at another rate than expected: one left at
// 115200 by a control panel that ended without its closing exchange, or by a port
// change, hears whatever is sent at 9600 as noise and answers nothing. The control panel's
// start-up and the updater's detection look for it the same way.

#include <functional>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "serial/serial_port.h"

namespace vorn {

// How a program speaks to the application on its line.
struct RateProbe {
  // The text and CR LF in one write.
  std::function<void(std::string_view text)> sendLine;
  // Sends "u?" and returns the rate the unit answered, none when it did not.
  std::function<std::optional<int>()> askRate;
};

// The port to `rate` (with switchPauseMs on either side of the change), a lone CR LF and
// "u?". True when the unit answers with that rate: the port stays there. Otherwise the
// port goes back to `fallback`, with a lone CR LF there, which ends whatever the unit's
// command buffer gathered of the bytes at the other rate.
bool UnitAnswersAt(SerialPort& port, Clock& clock, int rate, int fallback, int switchPauseMs,
                   const RateProbe& probe);

}  // namespace vorn
