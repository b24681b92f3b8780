// The terminal on Windows: the console, read a key at a time without echo.
#include <io.h>
#include <windows.h>

#include "updater/cli/terminal.h"

namespace vorn::updater {

namespace {
// How often the prompt looks at the stop flag while no key comes.
constexpr DWORD kStopCheckMs = 100;
constexpr char kEndOfInput = 0x1A;  // Ctrl+Z
}  // namespace

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

std::string ReadHiddenLine(int, const std::function<bool()>& stopRequested, bool& ended) {
  ended = false;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool haveMode = GetConsoleMode(in, &saved) != 0;
  // Key by key without echo; Ctrl+C still reaches the stop handler.
  if (haveMode)
    SetConsoleMode(in, (saved & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) | ENABLE_PROCESSED_INPUT);
  std::string line;
  for (;;) {
    if (stopRequested()) break;
    const DWORD w = WaitForSingleObject(in, kStopCheckMs);
    if (w == WAIT_TIMEOUT) continue;
    if (w != WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr)) {
      ended = !stopRequested();
      break;
    }
    if (got == 0) continue;  // a key release or another console event
    if (c == kEndOfInput) {
      ended = true;
      break;
    }
    if (c == '\n' || c == '\r') break;
    line.push_back(c);
  }
  if (haveMode) SetConsoleMode(in, saved);
  return stopRequested() ? std::string() : line;
}

}  // namespace vorn::updater
