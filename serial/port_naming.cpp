#include "serial/port_naming.h"

#include "serial/device_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vorn {

std::string XdgFolder(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  // The base directory specification ignores a relative path.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + underHome;
}

std::string PortsFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/vorn7q/ports"; }

std::optional<int> PortNumberFromText(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < kFirstPort || value > kLastPort) return std::nullopt;
  return value;
}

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

bool ProbePort(int n) {
  auto path = DevicePathForPort(n);
  if (!path) return false;
  int fd = OpenExclusive(*path);
  if (fd < 0) return false;
  CloseExclusive(fd);
  return true;
}

std::string WhyPortDidNotOpen(int port) {
  const std::optional<std::string> path = DevicePathForPort(port);
  if (!path) return "no such port";
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return *path + " does not exist";
  if (access(path->c_str(), R_OK | W_OK) != 0) {
    return *path + ": permission denied (is your user in the dialout group?)";
  }
  return *path + " is in use by another program or is not a serial device";
}

}  // namespace vorn
