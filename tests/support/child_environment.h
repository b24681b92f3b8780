#pragma once
// The environment a test hands to a program it starts: its own, less some variables.

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vorn::testing {

// Each variable of this process's environment as "NAME=value", except those whose text
// starts with one of `dropped` (such as "DISPLAY=").
inline std::vector<std::string> EnvironmentWithout(
    std::initializer_list<std::string_view> dropped) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var = *e;
    bool keep = true;
    for (std::string_view prefix : dropped) keep = keep && !var.starts_with(prefix);
    if (keep) env.emplace_back(var);
  }
  return env;
}

// Without anything that would let Qt reach a display.
inline std::vector<std::string> EnvironmentWithoutDisplay() {
  return EnvironmentWithout({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
}

// The words that start a program as a user without root's rights, so that file and device
// permissions apply to it: as root, setpriv to the user "nobody" (uid and gid 65534, no
// groups); otherwise nothing, as the test's own user has no such rights anyway.
inline std::vector<std::string> WithoutRootsRights() {
  if (::geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// Lets that user into `folder`, a test's temporary folder, and the temporary folders it
// lies in: each may be passed and read.
inline void OpenToOtherUsers(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  for (fs::path p = folder; p.has_relative_path() && p != temp; p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add, ec);
  }
}

}  // namespace vorn::testing
