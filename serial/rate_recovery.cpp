#include "serial/rate_recovery.h"

#include <string>

namespace vorn {

bool UnitAnswersAt(SerialPort& port, Clock& clock, int rate, int fallback, const RateProbe& probe) {
  port.SetBaudRate(rate);
  clock.SleepMs(kRateSwitchPauseMs);
  // A lone line end: whatever the unit made of bytes at another rate waits in its command
  // buffer until a CR, and would spoil the query.
  probe.sendLine("");
  const std::optional<int> answered = probe.askRate();
  if (answered && *answered == rate) return true;
  port.SetBaudRate(fallback);
  clock.SleepMs(kRateSwitchPauseMs);
  probe.sendLine("");
  return false;
}

void ChangeUnitRate(SerialPort& port, Clock& clock, int rate, const RateChange& change) {
  // "u" alone ends in CR: the unit acts on the rate at the CR.
  change.send("u" + std::to_string(rate) + "\r");
  clock.SleepMs(kRateSwitchPauseMs);
  port.SetBaudRate(rate);
  clock.SleepMs(kRateSwitchPauseMs);
  change.confirm();
  clock.SleepMs(kRateSettlePauseMs);
}

}  // namespace vorn
