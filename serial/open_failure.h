#pragma once
// Why a port chosen by its text did not open, in the operator's words, for a program to
// show beside its port dialog. The port's name comes first:
//   "COM7: /dev/ttyUSB2 does not exist"
//   "COM4 points at /dev/ttyUSB0, which is not there: is the adapter plugged in?"
//   "COM3: /dev/ttyS2: permission denied (is your user in the dialout group?)"
//   "COM5: /dev/ttyUSB0 is in use by another program or is not a serial device"
//   "COM16 is no such port: the ports are COM1 to COM15"

#include <string>

namespace vorn {

std::string PortOpenFailureText(const std::string& portText);

}  // namespace vorn
