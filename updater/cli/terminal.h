#pragma once
// The terminal the command line runs at: whether a stream is one, and the hidden prompt
// for the maintenance code. terminal_posix.cpp and terminal_win32.cpp.

#include <functional>
#include <string>

namespace vorn::updater {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

bool IsTerminal(int fd);
// Reads one line from a terminal without echo. Empty when a stop was requested or the
// input ended (Ctrl+D; Ctrl+Z Enter on Windows); `ended` tells the two apart.
std::string ReadHiddenLine(int fd, const std::function<bool()>& stopRequested, bool& ended);

}  // namespace vorn::updater
