#include "serial/port_naming.h"

#include "serial/device_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vorn {

std::string PortsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/vorn7q/ports";
}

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

}  // namespace vorn
