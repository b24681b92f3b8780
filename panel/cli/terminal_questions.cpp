/*
 * Asks yes/no questions at the terminal. AskYesNo returns nullopt at once when standard input is
 * no terminal; otherwise it prints the question to the prompt stream, reads a line through
 * ReadLine and asks again until YesNoOf accepts the line. On POSIX, ReadLine polls in 100 ms
 * slices so that a stop request ends the wait; on Windows it blocks in fgetc and sees the flag
 * only between characters.
 */
#include "panel/cli/terminal_questions.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vorn::panel {

namespace {

bool InputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return ::isatty(STDIN_FILENO) == 1;
#endif
}

// How often a wait for the answer looks at a stop request.
constexpr int kAnswerWaitSliceMs = 100;

}  // namespace

std::optional<bool> YesNoOf(const std::string& line) {
  std::string word;
  for (char c : line) {
    // Blanks anywhere are dropped, not just around the word, so "y e s" reads as yes.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (word == "y" || word == "yes") return true;
  if (word == "n" || word == "no") return false;
  return std::nullopt;
}

std::optional<std::string> TerminalQuestions::ReadLine() {
  std::string line;
  for (;;) {
    if (stopRequested_.load()) return std::nullopt;
#ifndef _WIN32
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, kAnswerWaitSliceMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    char c = 0;
    const ssize_t r = ::read(STDIN_FILENO, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    // End of input drops any partial line typed without Enter.
    if (r <= 0) return std::nullopt;
#else
    (void)kAnswerWaitSliceMs;
    const int got = std::fgetc(stdin);
    if (got == EOF) return std::nullopt;
    const char c = static_cast<char>(got);
#endif
    if (c == '\n') return line;
    line += c;
  }
}

std::optional<bool> TerminalQuestions::AskYesNo(const std::string& question) {
  if (!InputIsTerminal()) return std::nullopt;
  for (;;) {
    std::fprintf(prompt_, "%s [y/n] ", question.c_str());
    std::fflush(prompt_);
    const std::optional<std::string> line = ReadLine();
    if (!line) {
      // Ends the unanswered prompt's line, so the next output starts on a fresh one.
      std::fputc('\n', prompt_);
      return std::nullopt;
    }
    if (const std::optional<bool> answer = YesNoOf(*line)) return answer;
  }
}

}  // namespace vorn::panel
