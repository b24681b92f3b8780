#pragma once
// Which device a port number means on this machine.
//
// On Linux port n (1..15) is the entry COMn of the ports folder
// ($XDG_CONFIG_HOME/vorn7q/ports, default ~/.config/vorn7q/ports) when that folder
// exists, and nothing else. Without the folder the default table holds: COM1-4
// /dev/ttyS0-3, COM5-10 /dev/ttyUSB0-5, COM11-15 /dev/ttyACM0-4 (port_naming_posix.cpp).
// On Windows port n is the device \\.\COMn and there is no ports folder
// (port_naming_win32.cpp).

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 15;

// Linux only: the ports folder.
std::string PortsFolder();
// A base folder of the XDG base directories: the variable's value when it is an absolute
// path, else $HOME/underHome (XdgFolder("XDG_STATE_HOME", ".local/state")). On Windows
// the variable when set, else %LOCALAPPDATA%.
std::string XdgFolder(const char* variable, const char* underHome);
// Port text to port number: digits alone with the value 1..15, anything else none,
// so a text from a settings file can never steer a path.
std::optional<int> PortNumberFromText(std::string_view text);
// Device path for port n, or none when n is outside 1..15.
std::optional<std::string> DevicePathForPort(int n);
// Opens port n the way OpenPort does (exclusive, character device only) without any
// line settings and closes it again at once; true when it opened.
bool ProbePort(int n);
// Why port n did not open, for an operator: the device it names and what is wrong.
std::string WhyPortDidNotOpen(int n);

}  // namespace vorn
