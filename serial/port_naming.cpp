/*
 * Turns port text into a port number and tests whether a port's device opens exclusively.
 */
#include "serial/port_naming.h"

#include "serial/serial_port.h"

namespace vorn {

std::optional<int> PortNumberFromText(std::string_view text) {
  // Over three characters fails before the loop, so digits cannot overflow, and "07" reads as 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < kFirstPort || value > kLastPort) return std::nullopt;
  return value;
}

bool ProbePort(int n) {
  auto path = DevicePathForPort(n);
  if (!path) return false;
  const LineHandle line = OpenExclusive(*path);
  if (line == kNoLine) return false;
  CloseExclusive(line);
  return true;
}

}  // namespace vorn
