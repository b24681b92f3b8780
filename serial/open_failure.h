#pragma once
// Why a port did not open, in the words both programs show: the panel's and the
// updater's port box and their command lines give the same reason for the same cause.
//   "COM7: /dev/ttyUSB2 does not exist"
//   "COM4 points at /dev/ttyUSB0, which is not there: is the adapter plugged in?"
//   "COM3: /dev/ttyS2: permission denied (is your user in the dialout group?)"
//   "COM5: /dev/ttyUSB0 is in use by another program or is not a serial device"
//   "COM16 is no such port: the ports are COM1 to COM15"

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
// `device` is the path port n names, `linkTarget` where its ports-folder link points;
// `device` is empty where the port is its own device (Windows), so that the port is
// named once: "COM15: no device on this port: is the adapter plugged in?".
std::string OpenFailureText(int port, OpenError error, const std::string& device,
                            const std::string& linkTarget = {});

// Why a port chosen by its text did not open, the port's name first, for a program to
// show beside its port dialog:
//   "COM4 points at /dev/ttyUSB0, which is not there: is the adapter plugged in?"
//   "COM3: /dev/ttyS2: permission denied (is your user in the dialout group?)"
//   "COM16 is no such port: the ports are COM1 to COM15"
std::string PortOpenFailureText(const std::string& portText);

}  // namespace vorn
