#pragma once
// The environment a test hands to a program it starts: its own, less some variables.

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

}  // namespace vorn::testing
