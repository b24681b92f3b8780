// Port names on Windows: port n is the device \\.\COMn, as the driver names it.
#include <windows.h>

#include <cstdlib>

#include "serial/open_failure.h"
#include "serial/port_naming.h"

namespace vorn {

// No ports folder on Windows; the text is for messages that name one on Linux.
std::string PortsFolder() { return {}; }

// Windows keeps a user's program state under %LOCALAPPDATA%; an XDG variable set by the
// user still wins, as on Linux.
std::string XdgFolder(const char* variable, const char*) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && xdg[0] != '\0') return xdg;
  const char* local = std::getenv("LOCALAPPDATA");
  if (local != nullptr && local[0] != '\0') return local;
  const char* profile = std::getenv("USERPROFILE");
  return std::string(profile != nullptr ? profile : ".") + "\\AppData\\Local";
}

std::optional<std::string> DevicePathForPort(int n) {
  if (n < kFirstPort || n > kLastPort) return std::nullopt;
  return "\\\\.\\COM" + std::to_string(n);
}

std::string WhyPortDidNotOpen(int n) {
  const std::optional<std::string> path = DevicePathForPort(n);
  if (!path) return OpenFailureText(n, OpenError::kNoSuchPort, {});
  const HANDLE h = CreateFileA(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // The port is its own device: the reason does not name it again.
  const std::string device;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailureText(n, OpenError::kMissing, device);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return OpenFailureText(n, OpenError::kInUse, device);
    default:
      return OpenFailureText(n, OpenError::kNotSerial, device);
  }
}

}  // namespace vorn
