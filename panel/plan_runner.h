#pragma once
// Running a test plan against the unit, step by step, on the UI thread:
//   1. the settings the step names, in ApplySettings' order with its pauses
//      (ApplySettingParts);
//   2. Settle_Seconds: once a second a status query, its line shown in the boxes;
//   3. Measure_Seconds: the same, each status line's first four fields collected;
//   4. the checks, judged on the median of what was collected;
//   5. the questions, through PlanQuestions.
// Every wait goes through the Clock (the window's keeps it answering). The step under
// way when a stop is asked for is dropped: the run holds the steps done. Three status
// queries in a row that get no status line lose the unit, which ends the run too.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "panel/command_set.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "panel/test_plan.h"

namespace vorn::panel {

// The poll of a plan's steps: one status query a second, as the window's timer.
inline constexpr int kPlanPollMs = 1000;
// Status queries in a row without a status line that mean the unit is lost.
inline constexpr int kPlanLostPolls = 3;

// The operator's answers: the command line asks at a terminal, a window in a Yes/No box.
class PlanQuestions {
 public:
  virtual ~PlanQuestions() = default;
  // true Yes, false No; nullopt when it could not be asked (no terminal, its input
  // ended, a stop asked for).
  virtual std::optional<bool> AskYesNo(const std::string& question) = 0;
};

enum class PlanAnswer { kYes, kNo, kNotAsked };

struct CheckOutcome {
  PlanCheck check;
  std::vector<double> values;  // the measurements collected, in order
  // From `values`; none when nothing was collected (a failure).
  std::optional<double> median, min, max;
  bool pass = false;
};
struct AskOutcome {
  std::string question;
  PlanAnswer answer = PlanAnswer::kNotAsked;
};
struct StepOutcome {
  int number = 0;
  std::vector<CheckOutcome> checks;
  std::vector<AskOutcome> asks;
};

enum class PlanEnd { kCompleted, kStopped, kUnitLost };
struct PlanRun {
  std::vector<StepOutcome> steps;  // the steps done, in order
  PlanEnd end = PlanEnd::kCompleted;
};

// What a run comes to, the worst first: a check failed or an answer was No; the run
// ended before its last step; a question was not asked; everything passed.
enum class PlanVerdict { kFailed, kIncomplete, kNotAsked, kPassed };
PlanVerdict VerdictOf(const PlanRun& run);
// "FAILED", "INCOMPLETE", "NOT ASKED", "PASSED".
const char* VerdictText(PlanVerdict verdict);

// The median of the values (the mean of the middle two for an even count); none for none.
std::optional<double> Median(std::vector<double> values);
// A check judged on what was collected.
CheckOutcome JudgeCheck(const PlanCheck& check, std::vector<double> values);

// What the runner tells its face as it goes.
struct PlanRunHooks {
  // A step begins (its index in the plan), then each of its phases.
  enum class Phase { kSetting, kSettling, kMeasuring, kAsking };
  std::function<void(size_t stepIndex, Phase phase)> phase;
  // A step is done, with its outcome.
  std::function<void(const StepOutcome&)> stepDone;
  // Looked at after each wait: true ends the run before its next step.
  std::function<bool()> stopRequested;
};

// Runs the plan. Each step's settings become those of `settings` (the window's), so the
// window shows them and the next step starts from them.
PlanRun RunTestPlan(const TestPlan& plan, PanelSettings& settings, PanelState& state,
                    PanelView& view, CommandSet& commands, Clock& clock, PlanQuestions& questions,
                    const PlanRunHooks& hooks = {});

// The unit's model for a report, by the application's identify query ("i?"): a reply
// that starts with "000" is a VORN7Q_2C's; the other models answer otherwise and tell
// each other apart only in the boot loader. "unknown" without an answer.
std::string UnitModelText(CommandSet& commands);

}  // namespace vorn::panel
