// The look for a display before Qt starts: which environments give a window somewhere,
// against real sockets (an X server's abstract one, a Wayland compositor's in a folder).

#include "ui/qt/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

EnvironmentFn From(const Environment& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// A listening Unix socket, at a path or (abstract) in Linux's abstract name space.
class Listener {
 public:
  Listener(const std::string& name, bool abstract) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                 listen(fd_, 4) == 0;
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  bool Listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

// An X display number with no server: neither its socket file nor its abstract socket.
int UnusedDisplay() {
  for (int n = 200 + getpid() % 300;; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(path)) continue;
    Listener probe(path, true);
    if (probe.Listening()) return n;  // the abstract name was free; the probe goes again
  }
}

TEST(DisplayCheck, AWindowNeedsAPlatformOrAServerThatAnswers) {
  // An X server's abstract socket, as a server listening without its /tmp file.
  const int served = UnusedDisplay();
  Listener x("/tmp/.X11-unix/X" + std::to_string(served), true);
  ASSERT_TRUE(x.Listening());
  const std::string unused = ":" + std::to_string(UnusedDisplay());
  const fs::path runtime = fs::temp_directory_path() / ("vorn-wayland-" + std::to_string(getpid()));
  fs::create_directories(runtime);
  Listener wayland((runtime / "wayland-7").string(), false);
  ASSERT_TRUE(wayland.Listening());

  struct Case {
    const char* name;
    Environment env;
    bool usable;
  };
  const std::string xServed = ":" + std::to_string(served);
  const Case cases[] = {
      {"nothing at all", {}, false},
      {"offscreen, as the tests run", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"minimal with an option", {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, true},
      {"empty platform, nothing else", {{"QT_QPA_PLATFORM", ""}}, false},
      {"DISPLAY without a server", {{"DISPLAY", unused}}, false},
      {"DISPLAY with screen, without a server", {{"DISPLAY", unused + ".0"}}, false},
      {"DISPLAY of a server", {{"DISPLAY", xServed}}, true},
      {"DISPLAY of a server, unix: form", {{"DISPLAY", "unix" + xServed + ".0"}}, true},
      {"DISPLAY that is no display", {{"DISPLAY", "nonsense"}}, false},
      {"xcb named, no server", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", unused}}, false},
      {"xcb named, a server", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xServed}}, true},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtime.string()}}, true},
      {"Wayland gone, X there",
       {{"WAYLAND_DISPLAY", "wayland-8"},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"DISPLAY", xServed}},
       true},
      {"Wayland gone, no X",
       {{"WAYLAND_DISPLAY", "wayland-8"}, {"XDG_RUNTIME_DIR", runtime.string()}},
       false},
      {"a list: wayland gone, then xcb",
       {{"QT_QPA_PLATFORM", "wayland;xcb"},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"DISPLAY", xServed}},
       true},
      {"a list, neither answers", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", unused}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayUsable(From(c.env)), c.usable) << c.name;
  }
  fs::remove_all(runtime);
  EXPECT_EQ(NoDisplayText("flash"),
            "flash: no display to open a window on; for the command line see flash --help");
}

}  // namespace
}  // namespace vorn
