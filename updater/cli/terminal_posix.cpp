// The terminal on Linux: termios for the hidden prompt.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "updater/cli/terminal.h"

namespace vorn::updater {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

std::string ReadHiddenLine(int fd, const std::function<bool()>& stopRequested, bool& ended) {
  ended = false;
  termios saved{};
  const bool haveTermios = tcgetattr(fd, &saved) == 0;
  if (haveTermios) {
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &hidden);
  }
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // poll is never restarted after a signal handler, so a stop ends the wait at once.
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR && !stopRequested()) continue;
      ended = !stopRequested();
      break;
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    if (c == '\n' || c == '\r') break;
    line.push_back(c);
  }
  if (haveTermios) tcsetattr(fd, TCSAFLUSH, &saved);
  return stopRequested() ? std::string() : line;
}

}  // namespace vorn::updater
