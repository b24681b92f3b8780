#pragma once
// The rate exchange with the unit's application, the same for the control panel and the
// updater, with the pauses the unit needs around it: the change itself ("u<rate>" CR,
// the port's own change between two pauses, the confirmation "U", the settling pause),
// and the search for a unit whose application listens at another rate than expected: one
// left at 115200 by a control panel that ended without its closing exchange, or by a port
// change, hears whatever is sent at 9600 as noise and answers nothing.

#include <functional>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "serial/serial_port.h"

namespace vorn {

// The pauses of the exchange (the unit's own; the simulated unit takes its rates from
// serial/serial_port.h and keeps to these).
inline constexpr int kRateSwitchPauseMs = 25;   // before and after the port's own rate change
inline constexpr int kRateSettlePauseMs = 150;  // after the unit's confirmation

// How a program speaks to the application on its line.
struct RateProbe {
  // The text and CR LF in one write.
  std::function<void(std::string_view text)> sendLine;
  // Sends "u?" and returns the rate the unit answered, none when it did not.
  std::function<std::optional<int>()> askRate;
};

// The port to `rate` (with kRateSwitchPauseMs on either side of the change), a lone CR LF
// and "u?". True when the unit answers with that rate: the port stays there. Otherwise the
// port goes back to `fallback`, with a lone CR LF there, which ends whatever the unit's
// command buffer gathered of the bytes at the other rate.
bool UnitAnswersAt(SerialPort& port, Clock& clock, int rate, int fallback, const RateProbe& probe);

// How a program makes the change on its line.
struct RateChange {
  // The bytes as they stand, in one write.
  std::function<void(std::string_view bytes)> send;
  // "U" and its one line, which is not examined.
  std::function<void()> confirm;
};

// The unit and the port to `rate`: "u<rate>" and CR (the unit takes the rate at the CR),
// kRateSwitchPauseMs, the port's own change, kRateSwitchPauseMs, the confirmation, then
// kRateSettlePauseMs.
void ChangeUnitRate(SerialPort& port, Clock& clock, int rate, const RateChange& change);

}  // namespace vorn
