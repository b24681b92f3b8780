#include "serial/rate_recovery.h"

namespace vorn {

bool UnitAnswersAt(SerialPort& port, Clock& clock, int rate, int fallback, int switchPauseMs,
                   const RateProbe& probe) {
  port.SetBaudRate(rate);
  clock.SleepMs(switchPauseMs);
  // A lone line end: whatever the unit made of bytes at another rate waits in its command
  // buffer until a CR, and would spoil the query.
  probe.sendLine("");
  const std::optional<int> answered = probe.askRate();
  if (answered && *answered == rate) return true;
  port.SetBaudRate(fallback);
  clock.SleepMs(switchPauseMs);
  probe.sendLine("");
  return false;
}

}  // namespace vorn
