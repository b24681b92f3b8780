/*
 * Drives the menu's test-plan command through a PlanWindow. It asks for the plan file and the
 * sounder ID, loads the plan, and shows one row per step. It then runs the plan with hooks that
 * rewrite those rows as phases and outcomes arrive, shows the verdict and offers to save the
 * report. Row texts come from StepRowText and StepDoneText, and the report's suggested name comes
 * from SuggestedReportPath. The hooks capture locals by reference, which holds because RunTestPlan
 * only calls them while it runs.
 */
#include "panel/plan_menu.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "panel/plan_report.h"
#include "panel/plan_runner.h"
#include "panel/test_plan.h"

namespace vorn::panel {

namespace {

// Adapts the window to the runner's PlanQuestions, so each plan question goes to the window's
// Yes/No box; it holds a reference, so the window must outlive it.
class WindowQuestions final : public PlanQuestions {
 public:
  explicit WindowQuestions(PlanWindow& window) : window_(window) {}
  std::optional<bool> AskYesNo(const std::string& question) override {
    return window_.AskYesNo(question);
  }

 private:
  PlanWindow& window_;
};

// The text after "Step N  " in a running step's row; the closing empty return covers a value
// outside the four phases.
const char* PhaseText(PlanRunHooks::Phase phase) {
  switch (phase) {
    case PlanRunHooks::Phase::kSetting:
      return "setting...";
    case PlanRunHooks::Phase::kSettling:
      return "settling...";
    case PlanRunHooks::Phase::kMeasuring:
      return "measuring...";
    case PlanRunHooks::Phase::kAsking:
      return "asking...";
  }
  return "";
}

// Replaces each control byte (below 0x20) and each of <>:"/\|?* with "_", so "SN/12:3" becomes
// "SN_12_3"; spaces and bytes of 0x80 and above pass unchanged.
std::string SafeFileText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool unsafe = static_cast<unsigned char>(c) < 0x20 ||
                        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    out += unsafe ? '_' : c;
  }
  return out;
}

}  // namespace

// Quantity names join with ", " after two spaces, and the question count follows after "; ", or
// after two spaces when the step checks nothing: a step 3 with no checks and two questions reads
// "Step 3  2 questions", and one with neither reads "Step 3".
std::string StepRowText(const PlanStep& step) {
  std::string text = "Step " + std::to_string(step.number);
  std::string checks;
  for (const PlanCheck& c : step.checks) {
    checks += (checks.empty() ? "" : ", ") + std::string(QuantityInfo(c.quantity).name);
  }
  if (!checks.empty()) text += "  " + checks;
  if (!step.questions.empty()) {
    text += (checks.empty() ? "  " : "; ") + std::to_string(step.questions.size()) +
            (step.questions.size() == 1 ? " question" : " questions");
  }
  return text;
}

std::string StepDoneText(const StepOutcome& step) {
  std::string results;
  const auto add = [&results](const std::string& text) {
    results += (results.empty() ? "" : ", ") + text;
  };
  for (const CheckOutcome& c : step.checks) {
    // The result line without its "step N  " and with single spaces.
    std::string line = CheckResultLine(step.number, c);
    // The first double space is the one after the step number: "step 2  Frequency  50.02 kHz
    // 49.0-51.0  PASS" becomes "Frequency 50.02 kHz 49.0-51.0 PASS" once the loop below has run.
    line = line.substr(line.find("  ") + 2);
    for (size_t at; (at = line.find("  ")) != std::string::npos;) line.replace(at, 2, " ");
    add(line);
  }
  // Each answer shows the answer and its result together, so a box closed unanswered shows "answer
  // not given NOT ASKED".
  for (const AskOutcome& a : step.asks) {
    add(std::string("answer ") + (a.answer == PlanAnswer::kYes  ? "yes PASS"
                                  : a.answer == PlanAnswer::kNo ? "no FAIL"
                                                                : "not given NOT ASKED"));
  }
  // A step with neither checks nor questions reads "Step N  done".
  return "Step " + std::to_string(step.number) + "  " + (results.empty() ? "done" : results);
}

std::string SuggestedReportPath(const std::string& planPath, const std::string& sounder,
                                std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  const fs::path plan(planPath);
  // An empty ID falls back to the plan file's name without its extension.
  const std::string name = sounder.empty() ? plan.stem().string() : sounder;
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char stamp[32];
  // The stamp is local time and 15 characters long, well inside the 32-byte buffer.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The report goes into the plan's folder; a plan path with no folder gives a bare file name.
  return (plan.parent_path() / (SafeFileText(name) + "-" + stamp + ".csv")).string();
}

void RunTestPlanFromMenu(PanelEngine& engine, PlanWindow& window) {
  const std::string path = window.AskPlanFileName();
  if (path.empty()) return;
  std::string why;
  const std::optional<TestPlan> plan = LoadTestPlan(path, why);
  if (!plan) {
    window.ShowMessage("Test plan refused:\n" + why);
    return;
  }
  // Cancel here ends the command before any run window opens; an empty ID is still accepted.
  const std::optional<std::string> sounder = window.AskSounderId(kSounderIdQuestion);
  if (!sounder) return;

  PlanReportInfo info;
  info.title = plan->title.empty() ? std::filesystem::path(path).filename().string() : plan->title;
  info.sounder = *sounder;
  // portText is prefixed with "COM" here, so "15" becomes "COM15"; the same text names the port in
  // the lost-unit verdict below.
  info.port = "COM" + engine.State().portChoice.portText;
  // The report's date is the moment the run starts, not when the report is saved.
  info.date = std::chrono::system_clock::now();
  std::vector<std::string> rows;
  for (const PlanStep& step : plan->steps) rows.push_back(StepRowText(step));
  window.ShowSteps(info.title, rows);
  window.ShowRunState("Running...");
  // The model is asked of the unit after the dialog shows and before any step runs.
  info.model = UnitModelText(engine.Commands());

  WindowQuestions questions(window);
  PlanRunHooks hooks;
  hooks.phase = [&](size_t index, PlanRunHooks::Phase phase) {
    window.ShowStepRow(
        index, "Step " + std::to_string(plan->steps[index].number) + "  " + PhaseText(phase));
  };
  size_t done = 0;
  // Outcomes arrive in step order and only for finished steps, so a counter gives each one its
  // row.
  hooks.stepDone = [&](const StepOutcome& step) { window.ShowStepRow(done++, StepDoneText(step)); };
  hooks.stopRequested = [&window] { return window.StopPressed(); };
  const PlanRun run = RunTestPlan(*plan, engine.Settings(), engine.State(), engine.View(),
                                  engine.Commands(), engine.PauseClock(), questions, hooks);
  // When the run ended early, only the row of the step that was running (the first unfinished one)
  // is marked; later rows keep their planned text.
  if (done < rows.size()) {
    window.ShowStepRow(done, "Step " + std::to_string(plan->steps[done].number) + "  not done");
  }
  std::string verdict = std::string("Verdict: ") + VerdictText(VerdictOf(run));
  if (run.end == PlanEnd::kStopped) verdict += " (stopped)";
  if (run.end == PlanEnd::kUnitLost) verdict += " (the unit on " + info.port + " was lost)";
  window.ShowRunState(verdict);
  window.RunEnded();

  const std::string report = window.AskReportFileName(
      SuggestedReportPath(path, info.sounder, std::chrono::system_clock::now()));
  // A cancelled save dialog writes nothing; a failed write reuses `why` for its reason.
  if (!report.empty() && !WritePlanReport(report, info, run, why)) {
    window.ShowMessage("The report was not saved:\n" + why);
  }
  window.Finished();
}

}  // namespace vorn::panel
