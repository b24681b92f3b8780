#include "serial/open_failure.h"

namespace vorn {

std::string OpenFailureText(int port, OpenError error, const std::string& device,
                            const std::string& linkTarget) {
  const std::string com = "COM" + std::to_string(port);
  switch (error) {
    case OpenError::kNoSuchPort:
      return "no such port (the ports are COM1 to COM15)";
    case OpenError::kMissing:
      return device + " does not exist";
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

}  // namespace vorn
