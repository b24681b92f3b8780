#pragma once
// Why a port did not open, in the words both programs show: the panel's and the
// updater's port box and their command lines give the same reason for the same cause.

#include <string>

namespace vorn {

enum class OpenError {
  kNoSuchPort,    // the number names no port (outside 1..15)
  kMissing,       // the device is not there
  kDanglingLink,  // a ports-folder link whose device is gone (an unplugged adapter)
  kPermission,    // not readable and writable by this user
  kInUse,         // another program holds it
  kNotSerial,     // there, but not a serial device
};

// The reason for an operator, without the port's own "COMn cannot be opened: ":
// `device` is the path port n names, `linkTarget` where its ports-folder link points.
std::string OpenFailureText(int port, OpenError error, const std::string& device,
                            const std::string& linkTarget = {});

}  // namespace vorn
