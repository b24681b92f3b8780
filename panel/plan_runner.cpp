/*
 * Runs a test plan step by step against the unit. Each step copies its named settings into the
 * panel's settings and applies them, then polls through a settling time. It then polls status once
 * a second to gather each quantity's readings, judges its checks on their medians, and asks its
 * questions. One StepRun counts polls for the whole run, so a lost unit is judged across steps,
 * while hooks report phases, finished steps and Stop requests to the caller. VerdictOf and
 * VerdictText turn the outcome into the single verdict shown and filed.
 */
#include "panel/plan_runner.h"

#include <algorithm>

#include "base/number_text.h"
#include "panel/apply_settings.h"
#include "panel/status_line.h"

namespace vorn::panel {

namespace {

// Copies the values of the parts a step names into the window's settings.
void TakeStepSettings(const PlanStep& step, PanelSettings& settings) {
  // Settings the step does not name keep their current values, and the same settings object serves
  // every step, so earlier steps' values carry over.
  const PanelSettings& from = step.settings;
  if (step.parts & kPartDepthUnits) settings.Depth_Units = from.Depth_Units;
  if (step.parts & kPartBottomDepth) settings.Bottom_Depth = from.Bottom_Depth;
  if (step.parts & kPartBottomLevel) settings.Bottom_Reply_Level = from.Bottom_Reply_Level;
  if (step.parts & kPartFishEcho) settings.Fish_Echo = from.Fish_Echo;
  if (step.parts & kPartFishDepth) settings.Fish_Depth = from.Fish_Depth;
  if (step.parts & kPartFishLevel) settings.Fish_Reply_Level = from.Fish_Reply_Level;
  if (step.parts & kPartFreqShift) settings.Freq_Shift = from.Freq_Shift;
  if (step.parts & kPartPeriodStretch) settings.Width_Stretch = from.Width_Stretch;
}

// Polls the unit for one run and counts consecutive unanswered polls in unanswered_. The count
// survives between calls, so silence that spans the settle and measure polls, or two steps, still
// adds up.
class StepRun {
 public:
  StepRun(PanelState& state, PanelView& view, CommandSet& commands, Clock& clock,
          const PlanRunHooks& hooks)
      : state_(state), view_(view), commands_(commands), clock_(clock), hooks_(hooks) {}

  // Without a stopRequested hook the run never stops early.
  bool Stopped() const { return hooks_.stopRequested && hooks_.stopRequested(); }
  // The unit counts as lost once kPlanLostPolls polls in a row got no parseable status line.
  bool Lost() const { return unanswered_ >= kPlanLostPolls; }

  // One status query at once, its line shown; false when it got none.
  bool PollNow() {
    const QueryReply reply = commands_.Ask("m?");
    // This one-off poll leaves the unanswered count alone.
    if (!reply.answered || !ParseStatusLine(reply.line)) return false;
    HandleStatusLine(reply.line, state_, view_);
    return true;
  }

  // `seconds` polls, a second apart; each status line's first four fields go to
  // `collected` when given. False when the run is to end (stopped, or the unit lost).
  bool Poll(int seconds, std::array<std::vector<double>, kPlanQuantities>* collected) {
    // Zero seconds polls nothing and returns true.
    for (int s = 0; s < seconds; ++s) {
      // Each poll waits first through the clock, then checks Stop before querying, so a Stop press
      // costs at most one wait.
      clock_.SleepMs(kPlanPollMs);
      if (Stopped()) return false;
      const QueryReply reply = commands_.Ask("m?");
      const std::optional<StatusFields> fields =
          reply.answered ? ParseStatusLine(reply.line) : std::nullopt;
      // An unanswered query and an unparseable line both count as silence; the run ends at the
      // limit, otherwise this second is skipped.
      if (!fields) {
        if (++unanswered_ >= kPlanLostPolls) return false;
        continue;
      }
      // Any good line resets the count, so only consecutive silences lose the unit.
      unanswered_ = 0;
      // The boxes and a running record take it as they take the window's poll.
      HandleStatusLine(reply.line, state_, view_);
      if (collected == nullptr) continue;
      // Status fields map to quantities by position: field 0 to quantity 0, and so on.
      for (int q = 0; q < kPlanQuantities; ++q) {
        const std::string& field = fields->field[static_cast<size_t>(q)];
        // A field that holds no number (the unit shows dashes without a pulse) is no
        // measurement.
        if (!NumberText(field).empty()) {
          (*collected)[static_cast<size_t>(q)].push_back(ReadNumber(field));
        }
      }
      // Stop is checked again after the reading, so a press during the query ends the run without
      // another wait.
      if (Stopped()) return false;
    }
    return true;
  }

 private:
  PanelState& state_;
  PanelView& view_;
  CommandSet& commands_;
  Clock& clock_;
  const PlanRunHooks& hooks_;
  int unanswered_ = 0;
};

}  // namespace

// A failed check or a No answer fails the plan even when the run ended early. Otherwise an early
// end makes it incomplete, and a completed run with an unanswered question is NOT ASKED. A
// completed run with no steps passes.
PlanVerdict VerdictOf(const PlanRun& run) {
  bool notAsked = false;
  for (const StepOutcome& step : run.steps) {
    for (const CheckOutcome& c : step.checks) {
      if (!c.pass) return PlanVerdict::kFailed;
    }
    for (const AskOutcome& a : step.asks) {
      if (a.answer == PlanAnswer::kNo) return PlanVerdict::kFailed;
      notAsked = notAsked || a.answer == PlanAnswer::kNotAsked;
    }
  }
  if (run.end != PlanEnd::kCompleted) return PlanVerdict::kIncomplete;
  return notAsked ? PlanVerdict::kNotAsked : PlanVerdict::kPassed;
}

const char* VerdictText(PlanVerdict verdict) {
  switch (verdict) {
    case PlanVerdict::kFailed:
      return "FAILED";
    case PlanVerdict::kIncomplete:
      return "INCOMPLETE";
    case PlanVerdict::kNotAsked:
      return "NOT ASKED";
    case PlanVerdict::kPassed:
      return "PASSED";
  }
  return "";
}

// Takes its own copy to sort. An odd count gives the middle value, an even count the mean of the
// two middle ones: {1, 3, 5, 7} gives (3 + 5) / 2 = 4.
std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

CheckOutcome JudgeCheck(const PlanCheck& check, std::vector<double> values) {
  CheckOutcome out;
  out.check = check;
  out.median = Median(values);
  if (!values.empty()) {
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    out.min = *lo;
    out.max = *hi;
  }
  // Limits are inclusive, and a check with no readings fails with no median, min or max.
  out.pass = out.median && check.low <= *out.median && *out.median <= check.high;
  out.values = std::move(values);
  return out;
}

PlanRun RunTestPlan(const TestPlan& plan, PanelSettings& settings, PanelState& state,
                    PanelView& view, CommandSet& commands, Clock& clock, PlanQuestions& questions,
                    const PlanRunHooks& hooks) {
  PlanRun run;
  StepRun poll(state, view, commands, clock, hooks);
  const auto phase = [&hooks](size_t index, PlanRunHooks::Phase p) {
    if (hooks.phase) hooks.phase(index, p);
  };
  // Loss is reported before Stop when both hold, and the returned run holds only the finished
  // steps, so a step cut off midway leaves no outcome.
  const auto ended = [&run, &poll] {
    run.end = poll.Lost() ? PlanEnd::kUnitLost : PlanEnd::kStopped;
    return run;
  };
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    // Stop is honoured between steps as well as inside the waits.
    if (poll.Stopped()) return ended();
    const PlanStep& step = plan.steps[i];
    phase(i, PlanRunHooks::Phase::kSetting);
    TakeStepSettings(step, settings);
    // A frequency shift is a count of ticks of the sounder's own frequency: without a
    // status line yet it would go out as a shift of 0.
    if ((step.parts & kPartFreqShift) && state.inputFrequency.load() == 0) poll.PollNow();
    // A step naming no parts sends nothing to the unit.
    if (step.parts != 0) ApplySettingParts(settings, step.parts, state, view, commands, clock);

    phase(i, PlanRunHooks::Phase::kSettling);
    if (!poll.Poll(step.settleSeconds, nullptr)) return ended();
    phase(i, PlanRunHooks::Phase::kMeasuring);
    std::array<std::vector<double>, kPlanQuantities> collected;
    if (!poll.Poll(step.measureSeconds, &collected)) return ended();

    StepOutcome outcome;
    outcome.number = step.number;
    for (const PlanCheck& check : step.checks) {
      outcome.checks.push_back(JudgeCheck(check, collected[static_cast<size_t>(check.quantity)]));
    }
    // The asking phase is shown only for steps with questions.
    if (!step.questions.empty()) phase(i, PlanRunHooks::Phase::kAsking);
    for (const std::string& question : step.questions) {
      const std::optional<bool> answer = questions.AskYesNo(question);
      // A Stop pressed while a question was open ends the run and drops this step's outcome, its
      // checks and answers included.
      if (poll.Stopped()) return ended();
      // A box closed with no answer is filed as not asked.
      outcome.asks.push_back({question, !answer   ? PlanAnswer::kNotAsked
                                        : *answer ? PlanAnswer::kYes
                                                  : PlanAnswer::kNo});
    }
    run.steps.push_back(std::move(outcome));
    // The hook sees the outcome as stored in the run.
    if (hooks.stepDone) hooks.stepDone(run.steps.back());
  }
  return run;
}

std::string UnitModelText(CommandSet& commands) {
  const QueryReply reply = commands.Ask("i?");
  if (!reply.answered || reply.line.empty()) return "unknown";
  // A reply starting with "000" is taken as VORN7Q_2C, any other non-empty reply as one of the
  // other two models, and no reply or an empty one as "unknown".
  return reply.line.rfind("000", 0) == 0 ? "VORN7Q_2C" : "VORN7Q_1 or VORN7Q_2";
}

}  // namespace vorn::panel
