#include "serial/open_failure.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "serial/port_naming.h"

namespace vorn {

std::string OpenFailureText(int port, OpenError error, const std::string& device,
                            const std::string& linkTarget) {
  const std::string com = "COM" + std::to_string(port);
  // Where the port is its own device (Windows' COMn), the port's name already stands
  // before the reason: the reason then says what is wrong without naming it again.
  if (device.empty() && error != OpenError::kNoSuchPort && error != OpenError::kDanglingLink) {
    switch (error) {
      case OpenError::kMissing:
        return "no device on this port: is the adapter plugged in?";
      case OpenError::kPermission:
        return "permission denied";
      case OpenError::kInUse:
        return "in use by another program (is the control panel running?)";
      default:
        return "not a serial device";
    }
  }
  switch (error) {
    case OpenError::kNoSuchPort:
      return "no such port (the ports are COM1 to COM15)";
    case OpenError::kMissing:
      return device + " does not exist: is the adapter plugged in?";
    case OpenError::kDanglingLink:
      return com + " points at " + linkTarget + ", which is not there: is the adapter plugged in?";
    case OpenError::kPermission:
      return device + ": permission denied (is your user in the dialout group?)";
    case OpenError::kInUse:
      return device + " is in use by another program (is the control panel running?)";
    case OpenError::kNotSerial:
      return device + " is not a serial device";
  }
  return device + " cannot be opened";
}

std::string PortOpenFailureText(const std::string& portText) {
  // Read as the port's open reads it: digits only ("1x" names no port).
  const std::optional<int> number = PortNumberFromText(portText);
  if (!number) {
    return "COM" + portText + " is no such port: the ports are COM" + std::to_string(kFirstPort) +
           " to COM" + std::to_string(kLastPort);
  }
  const int n = *number;
  const std::string name = "COM" + std::to_string(n);
  // A ports-folder entry whose device went with its adapter.
  if (const auto path = DevicePathForPort(n)) {
    std::error_code ec;
    const std::filesystem::path entry(*path);
    if (std::filesystem::is_symlink(entry, ec) && !std::filesystem::exists(entry, ec)) {
      const std::filesystem::path target = std::filesystem::read_symlink(entry, ec);
      return name + " points at " + target.string() +
             ", which is not there: is the adapter plugged in?";
    }
  }
  return name + ": " + WhyPortDidNotOpen(n);
}

}  // namespace vorn
