// Port names on Linux: the ports folder, else the default device table.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "serial/open_failure.h"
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

std::string WhyPortDidNotOpen(int n) {
  const std::optional<std::string> path = DevicePathForPort(n);
  if (!path) return OpenFailureText(n, OpenError::kNoSuchPort, {});
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) {
    // A ports-folder link that points nowhere: the adapter it names is unplugged.
    if (std::filesystem::is_symlink(*path, ec)) {
      const std::filesystem::path target = std::filesystem::read_symlink(*path, ec);
      return OpenFailureText(n, OpenError::kDanglingLink, *path, target.string());
    }
    return OpenFailureText(n, OpenError::kMissing, *path);
  }
  if (access(path->c_str(), R_OK | W_OK) != 0) {
    return OpenFailureText(n, OpenError::kPermission, *path);
  }
  // Opened the way OpenPort opens it, to tell a holder from a device of another kind.
  const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM) return OpenFailureText(n, OpenError::kPermission, *path);
    return OpenFailureText(n, error == EBUSY ? OpenError::kInUse : OpenError::kNotSerial, *path);
  }
  struct stat st {};
  OpenError why = OpenError::kInUse;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    why = OpenError::kNotSerial;
  } else if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Free now: whatever stopped OpenPort was not another holder.
    flock(fd, LOCK_UN);
    why = OpenError::kNotSerial;
  }
  ::close(fd);
  return OpenFailureText(n, why, *path);
}

}  // namespace vorn
