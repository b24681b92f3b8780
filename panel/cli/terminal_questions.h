#pragma once
// A test plan's questions on the command line: asked at the terminal ("y" or "n" and
// Enter), and not at all when standard input is no terminal (a script, a pipe, cron).

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "panel/plan_runner.h"

namespace vorn::panel {

class TerminalQuestions final : public PlanQuestions {
 public:
  // The prompt goes to `prompt` (standard error, so standard output keeps the results);
  // a stop request ends a wait for the answer.
  TerminalQuestions(std::FILE* prompt, const std::atomic<bool>& stopRequested)
      : prompt_(prompt), stopRequested_(stopRequested) {}
  std::optional<bool> AskYesNo(const std::string& question) override;

 private:
  // One line of standard input; nullopt at its end or on a stop request.
  std::optional<std::string> ReadLine();

  std::FILE* prompt_;
  const std::atomic<bool>& stopRequested_;
};

// The answer a typed line gives: "y"/"yes" true, "n"/"no" false (any case, blanks
// around allowed), nullopt for anything else (asked again).
std::optional<bool> YesNoOf(const std::string& line);

}  // namespace vorn::panel
