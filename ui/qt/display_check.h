#pragma once
// Whether a window can be opened at all, asked before QApplication exists: Qt without a
// display ends the program inside its start-up (abort, "Reinstalling the application may
// fix this problem"), where no program can say what is wrong and what to do instead.
//
//   if (!vorn::DisplayUsable()) { ...NoDisplayText("vornctl")...; return 2; }
//
// No Qt and no X library: the display is looked for as Qt would look for it, and a
// server is only knocked at (its socket connected to and closed again).
//
// Threads: any.

#include <functional>
#include <optional>
#include <string>

namespace vorn {

// An environment variable's value, nullopt when it is not set.
using EnvironmentFn = std::function<std::optional<std::string>(const char* name)>;

// True when Qt has a platform to show a window on:
// - QT_QPA_PLATFORM names one that needs no display (offscreen, minimal, vnc, ...), or
//   names xcb or wayland (also in a list, "wayland;xcb") and that one is reachable;
// - without QT_QPA_PLATFORM: WAYLAND_DISPLAY's socket or DISPLAY's X server is reachable.
// An X display ":N" is reachable when its socket /tmp/.X11-unix/XN (or the abstract one of
// that name) takes a connection, "host:N" when TCP port 6000 + N on host does within 2 s.
bool DisplayUsable(const EnvironmentFn& environment);
// The same for the process's own environment.
bool DisplayUsable();

// "vornctl: no display to open a window on; for the command line see vornctl --help"
std::string NoDisplayText(const std::string& program);

// The exit status of a window program that has no display.
inline constexpr int kNoDisplayExitCode = 2;

}  // namespace vorn
