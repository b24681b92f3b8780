/*
 * Decides, before any window is made, whether a display the Qt platform will need actually
 * answers, by trying to connect to it. An explicit QT_QPA_PLATFORM list is checked entry by entry.
 * Without it, Wayland is tried first and then X. Each check only connects; nothing is sent. The
 * environment is read through a passed-in function, so tests can supply values, while the
 * no-argument overload reads the process environment. NoDisplayText gives the line shown when no
 * display is found.
 */
#include "ui/qt/display_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vorn {

namespace {

// How long a display on another host (ssh -X forwards to "localhost:10") may take to
// take the connection.
constexpr int kTcpConnectMs = 2000;
// X display number N listens on TCP port 6000 + N, so "host:2" is tried on port 6002.
constexpr int kFirstXPort = 6000;

// A socket descriptor that closes itself.
class Socket {
 public:
  // Takes ownership of the result of socket(), which may be negative on failure; only a
  // non-negative descriptor is closed.
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  // Copying is deleted so each descriptor is closed exactly once.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// A listening Unix socket at `path`; `abstract` for Linux's abstract name space.
bool UnixSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  // An abstract name starts with a NUL byte, so the path goes after it; a filesystem path must
  // leave room for its terminating NUL.
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const Socket s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.Fd() < 0) return false;
  // The length counts the NUL for a filesystem path but none for an abstract name. For example,
  // "/tmp/.X11-unix/X0" gives the sun_path offset + 17 + 1.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                  path.size() + (abstract ? 0 : 1));
  return connect(s.Fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

bool TcpPortAnswers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A host that cannot be resolved counts as not answering.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  for (addrinfo* a = found; a != nullptr && !answered; a = a->ai_next) {
    // The socket is non-blocking, so each address waits at most kTcpConnectMs, not the system's
    // connect timeout.
    const Socket s(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.Fd() < 0) continue;
    if (connect(s.Fd(), a->ai_addr, a->ai_addrlen) == 0) {
      answered = true;
      break;
    }
    // Any error other than a pending connect moves on to the next address.
    if (errno != EINPROGRESS) continue;
    pollfd p{s.Fd(), POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // The connect succeeded only if the socket becomes writable in time and SO_ERROR reports no
    // error.
    answered = poll(&p, 1, kTcpConnectMs) == 1 &&
               getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  freeaddrinfo(found);
  return answered;
}

// DISPLAY as X reads it: [host]:number[.screen]; "unix" or no host is the local socket.
bool XDisplayAnswers(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  // The screen part is dropped: "localhost:10.0" gives number "10" and port 6010.
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      number.size() > 5) {
    return false;
  }
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The filesystem socket is tried first, then the abstract socket of the same name.
    return UnixSocketAnswers(path, false) || UnixSocketAnswers(path, true);
  }
  // "host/unix:0" and the like: the X library's own forms, left to it.
  if (host.find('/') != std::string::npos) return true;
  return TcpPortAnswers(host, kFirstXPort + std::atoi(number.c_str()));
}

bool WaylandAnswers(const EnvironmentFn& environment) {
  // If WAYLAND_DISPLAY is unset, "wayland-0" is used. An absolute name is used as it is; any other
  // name lives under XDG_RUNTIME_DIR.
  const std::string name = environment("WAYLAND_DISPLAY").value_or("wayland-0");
  if (!name.empty() && name.front() == '/') return UnixSocketAnswers(name, false);
  const std::optional<std::string> runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return false;
  return UnixSocketAnswers(*runtime + "/" + name, false);
}

bool XAnswers(const EnvironmentFn& environment) {
  const std::optional<std::string> display = environment("DISPLAY");
  return display && !display->empty() && XDisplayAnswers(*display);
}

}  // namespace

bool DisplayUsable(const EnvironmentFn& environment) {
  const std::optional<std::string> platform = environment("QT_QPA_PLATFORM");
  if (platform && !platform->empty()) {
    // A list, "wayland;xcb", is tried in order by Qt: one that works is enough.
    std::string_view rest = *platform;
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      // Options after a colon are ignored, so "xcb:foo" is treated as "xcb".
      const std::string_view name = entry.substr(0, entry.find(':'));
      if (name == "xcb") {
        if (XAnswers(environment)) return true;
      } else if (name.starts_with("wayland")) {
        if (WaylandAnswers(environment)) return true;
      } else if (!name.empty()) {
        return true;  // offscreen, minimal, vnc, linuxfb, eglfs: no display server
      }
    }
    // Reached when every named display platform failed to answer, or the list held only
    // separators.
    return false;
  }
  const std::optional<std::string> wayland = environment("WAYLAND_DISPLAY");
  // Wayland is tried only when WAYLAND_DISPLAY is set and non-empty; otherwise X decides.
  if (wayland && !wayland->empty() && WaylandAnswers(environment)) return true;
  return XAnswers(environment);
}

bool DisplayUsable() {
  // An unset variable becomes nullopt. A set but empty one stays an empty string, which the checks
  // above treat as absent.
  return DisplayUsable([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

// For example, "vornctl" gives "vornctl: no display to open a window on; for the command line see
// vornctl --help".
std::string NoDisplayText(const std::string& program) {
  return program + ": no display to open a window on; for the command line see " + program +
         " --help";
}

}  // namespace vorn
