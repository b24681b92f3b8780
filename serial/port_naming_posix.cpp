// Port names on Linux: the ports folder, else the default device table.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "serial/port_naming.h"

namespace vorn {

std::string XdgFolder(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  // A relative path in an XDG variable does not count: it falls back to $HOME.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + underHome;
}

std::string PortsFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/vorn7q/ports"; }

std::optional<std::string> DevicePathForPort(int n) {
  if (n < kFirstPort || n > kLastPort) return std::nullopt;
  const std::string folder = PortsFolder();
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return folder + "/COM" + std::to_string(n);
  }
  if (n <= 4) return "/dev/ttyS" + std::to_string(n - 1);
  if (n <= 10) return "/dev/ttyUSB" + std::to_string(n - 5);
  return "/dev/ttyACM" + std::to_string(n - 11);
}

std::string PortNamesHelp(const std::string& indent) {
  return indent + "Port n is the entry COMn of the ports folder when that folder exists,\n" +
         indent + "otherwise /dev/ttyS0-3 (1-4), /dev/ttyUSB0-5 (5-10), /dev/ttyACM0-4\n" + indent +
         "(11-15).\n";
}

std::string WhyPortDidNotOpen(int n) {
  const std::optional<std::string> path = DevicePathForPort(n);
  if (!path) return "no such port";
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return *path + " does not exist";
  if (access(path->c_str(), R_OK | W_OK) != 0) {
    return *path + ": permission denied (is your user in the dialout group?)";
  }
  return *path + " is in use by another program or is not a serial device";
}

}  // namespace vorn
