#include "panel/cli/headless_run.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/command_line.h"
#include "base/stop_signals.h"
#include "panel/capture_export.h"
#include "panel/cli/headless_view.h"
#include "panel/cli/terminal_questions.h"
#include "panel/control_ids.h"
#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/link_state.h"
#include "panel/panel_engine.h"
#include "panel/plan_report.h"
#include "panel/plan_runner.h"
#include "panel/test_plan.h"
#include "serial/port_naming.h"
#include "vorn_version.h"

namespace vorn::panel {

namespace {

using Steady = std::chrono::steady_clock;

// How often the program's thread looks at the poll timer, the posted box texts and a
// stop request.
constexpr auto kLoopStep = std::chrono::milliseconds(10);
// --seconds beyond this is a typing error rather than a bench run (over a year).
constexpr double kMaxSeconds = 4e7;

std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 ||
      value > kMaxSeconds) {
    return std::nullopt;
  }
  return value;
}

// The pauses of the exchanges, made only while no stop request cuts the exchange short.
// A pause that has begun is kept: it belongs to a command already sent (150 ms at most).
class StoppableClock final : public Clock {
 public:
  void Watch(const PanelState& state) { state_ = &state; }
  void SleepMs(int ms) override {
    if (state_ != nullptr && ExchangesStopped(*state_)) return;
    SystemClock().SleepMs(ms);
  }
  int64_t NowMs() override { return SystemClock().NowMs(); }

 private:
  const PanelState* state_ = nullptr;
};

void Error(std::FILE* err, const std::string& line) {
  std::fprintf(err, "vornctl: %s\n", line.c_str());
  std::fflush(err);
}

// A --load or --record file that cannot be used is a wrong argument, said as one.
void WrongArgument(std::FILE* err, const std::string& error) {
  std::fprintf(err, "%s\n", WrongArgumentsLine("vornctl", error).c_str());
  std::fflush(err);
}

}  // namespace

HeadlessArguments ParseHeadlessArguments(const std::vector<std::string>& args) {
  HeadlessArguments p;
  HeadlessOptions& o = p.options;
  const CommandLineRead read = ReadCommandLine(
      args, OptionSpecs(HeadlessOptionTable()), [&o](const GivenOption& option) -> std::string {
        const std::string& value = option.value;
        if (option.name == "--port") {
          const std::optional<int> n = PortNumberFromText(value);
          if (!n) return BadValue(option.name, "a port number 1 to 15", value);
          o.port = std::to_string(*n);
        } else if (option.name == "--seconds") {
          o.seconds = ParseSeconds(value);
          if (!o.seconds) return BadValue(option.name, "a number of seconds", value);
        } else if (option.name == "--load" || option.name == "--record" ||
                   option.name == "--capture") {
          if (value.empty()) return BadValue(option.name, "a file name", value);
          (option.name == "--load"     ? o.load
           : option.name == "--record" ? o.record
                                       : o.capture) = value;
        } else if (option.name == "--quiet") {
          o.quiet = true;
        } else if (option.name == "--plan" || option.name == "--report") {
          if (value.empty()) return BadValue(option.name, "a file name", value);
          (option.name == "--plan" ? o.plan : o.report) = value;
        } else if (option.name == "--sounder") {
          o.sounder = value;
        }
        return {};
      });
  std::string error = read.error;
  if (error.empty() && o.plan.empty()) {
    for (const char* name : {"--report", "--sounder"}) {
      const bool given =
          std::string_view(name) == "--report" ? !o.report.empty() : !o.sounder.empty();
      if (given) error = std::string(name) + " belongs to a test plan: give --plan FILE too";
    }
  }
  if (error.empty() && !o.plan.empty() && o.seconds) {
    error = "--seconds does not go with --plan: the plan's steps say how long it runs";
  }
  if (!error.empty()) {
    p.end = HeadlessEnd::Wrong;
    p.error = error;
  } else if (read.ended == "--help") {
    p.end = HeadlessEnd::Help;
  } else if (read.ended == "--version") {
    p.end = HeadlessEnd::Version;
  }
  return p;
}

int RunHeadless(const HeadlessOptions& options, HeadlessStreams streams) {
  // A plan is read whole before anything is sent: a refused one ends here.
  std::optional<TestPlan> plan;
  if (!options.plan.empty()) {
    std::string why;
    plan = LoadTestPlan(options.plan, why);
    if (!plan) {
      Error(streams.err, "test plan refused: " + why);
      return kHeadlessWrongArguments;
    }
  }
  std::error_code ec;
  if (!options.load.empty() && !std::filesystem::is_regular_file(options.load, ec)) {
    WrongArgument(streams.err, BadValue("--load", "a settings script that exists", options.load));
    return kHeadlessWrongArguments;
  }
  // A reader of standard output that goes away ends the record, not the program: the
  // unit still gets its shutdown exchange.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  HeadlessView view;
  StoppableClock clock;
  PanelEngine engine(view, clock);
  PanelState& state = engine.State();
  clock.Watch(state);
  // From here a stop signal cuts the exchange under way short (PanelState::stopRequested).
  StopSignals stopSignals(state.stopRequested, StopSignals::Inherited::kTakeIntAndTerm);
  const auto stopped = [&stopSignals] { return stopSignals.Received() != 0; };

  std::mutex stoppedMutex;
  std::string recordStopped;
  std::atomic<bool> recordFailed{false};
  state.record.SetOnStopped([&](const std::string& why) {
    std::lock_guard lock(stoppedMutex);
    recordStopped = why;
    recordFailed = true;
  });
  if (!options.record.empty()) {
    std::string why;
    if (!state.record.Start(options.record, why)) {
      WrongArgument(streams.err, BadValue("--record", "a file it can write", options.record, why));
      return kHeadlessWrongArguments;
    }
  } else if (!options.quiet && !plan) {
    // A plan's results go to standard output instead of the rows.
    state.record.StartOnStream(streams.out);
  }

  // Timer 1 without a window: the next tick's time, while it runs.
  std::optional<Steady::time_point> nextTick;
  const auto startTimer = [&nextTick] {
    nextTick = Steady::now() + std::chrono::milliseconds(kPollPeriodMs);
  };
  CaptureOutcome capture;
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&nextTick] { nextTick.reset(); };
  hooks.startPollTimer = startTimer;
  hooks.captureCycles = [&engine, &capture] {
    capture = CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
  };
  PanelEventHandler handler(engine, std::move(hooks));

  // The link's events, once the unit has been heard: a line on standard error, as they
  // happen (the engine writes their marker rows into the record).
  bool linkLost = false;
  engine.SetLinkMoved([&](LinkState before, LinkState after) {
    const std::string text = LinkChangeText(before, after);
    if (text.empty() || state.statusLinesShown.load() == 0) return;
    if (after != LinkState::kAnswering) linkLost = true;
    const auto now = std::chrono::system_clock::now();
    std::fprintf(streams.err, "%s COM%d %s\n",
                 WallClockText(std::chrono::system_clock::to_time_t(now)).c_str(),
                 state.portChoice.portNumber, text.c_str());
    std::fflush(streams.err);
  });

  StartupHooks startup;
  startup.startPollTimer = startTimer;
  startup.portText = options.port;
  if (!engine.WindowStart(startup)) {
    const std::optional<int> n = PortNumberFromText(state.portChoice.portText);
    Error(streams.err,
          n ? "COM" + std::to_string(*n) + " cannot be opened: " + WhyPortDidNotOpen(*n)
            : "the port \"" + state.portChoice.portText + "\" is no port 1 to 15");
    return kHeadlessFailed;
  }
  const std::string portName = "COM" + state.portChoice.portText;

  int exitCode = kHeadlessDone;
  if (!stopped() && !options.load.empty()) engine.OpenScript(options.load);
  if (!stopped() && !options.capture.empty()) {
    handler.OnCommand(kUpdateButton, kClickedCode);
    std::string why;
    if (stopped()) {
      // Cut short: neither a capture nor a verdict on the unit.
    } else if (capture.end != CaptureEnd::kDrawn) {
      Error(streams.err,
            "no capture: the unit on " + portName +
                (capture.end == CaptureEnd::kNoPulse ? " reported no pulse" : " did not answer"));
      exitCode = kHeadlessFailed;
    } else if (!SaveCaptureCsv(state, options.capture, why)) {
      Error(streams.err, "--capture: " + why);
      exitCode = kHeadlessFailed;
    } else if (std::string cut = CaptureCutText(capture.reportedCycles); !cut.empty()) {
      cut[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cut[0])));
      Error(streams.err, cut);
    }
  }

  PlanRun planRun;
  PlanReportInfo reportInfo;
  std::string reportError;
  bool reportFailed = false;
  if (plan && !stopped()) {
    reportInfo.title =
        plan->title.empty() ? std::filesystem::path(options.plan).filename().string() : plan->title;
    reportInfo.sounder = options.sounder;
    reportInfo.port = portName;
    reportInfo.date = std::chrono::system_clock::now();
    reportInfo.model = UnitModelText(engine.Commands());
    TerminalQuestions questions(streams.err, state.stopRequested);
    PlanRunHooks planHooks;
    planHooks.stopRequested = stopped;
    planHooks.stepDone = [&](const StepOutcome& step) {
      view.RunPosted();
      std::fputs(StepResultLines(step).c_str(), streams.out);
      std::fflush(streams.out);
    };
    planRun = RunTestPlan(*plan, engine.Settings(), state, view, engine.Commands(), clock,
                          questions, planHooks);
    view.RunPosted();
    // The report holds the steps done, also of a run that was stopped or lost its unit.
    if (!options.report.empty() &&
        !WritePlanReport(options.report, reportInfo, planRun, reportError)) {
      reportFailed = true;
    }
  }

  // The poll: --seconds long, and in any case until the first status line came (at most
  // kFirstStatusLineWaitMs), so that --seconds 0 is one poll.
  const auto pollStart = Steady::now();
  const uint64_t linesBefore = state.statusLinesShown.load();
  const auto pollEnd = options.seconds
                           ? pollStart + std::chrono::duration_cast<Steady::duration>(
                                             std::chrono::duration<double>(*options.seconds))
                           : Steady::time_point::max();
  bool answered = false;
  while (!plan && !stopped() && !recordFailed) {
    view.RunPosted();
    answered = answered || state.statusLinesShown.load() > linesBefore;
    const auto now = Steady::now();
    if (answered ? now >= pollEnd
                 : now - pollStart >= std::chrono::milliseconds(kFirstStatusLineWaitMs)) {
      break;
    }
    if (nextTick && now >= *nextTick) {
      handler.OnTimer();
      continue;
    }
    std::this_thread::sleep_for(kLoopStep);
  }
  view.RunPosted();

  if (reportFailed) Error(streams.err, "--report: " + reportError);
  if (const int signo = stopSignals.Received(); signo != 0) {
    Error(streams.err, StopRequestText(signo));
    // The close exchange only for a unit that said anything: one that never answered would
    // hold the end for its unanswered queries, and there is nothing to put back.
    if (state.statusLinesShown.load() > 0 || !state.lastLine.Load().empty()) {
      state.stopRequested = false;
      engine.Shutdown();
    }
    state.record.Stop();
    std::fflush(nullptr);
    // Ends the process by the signal, as a shell expects of a stopped program.
    stopSignals.EndBySignal();
    return 128 + signo;
  }

  answered = answered || state.statusLinesShown.load() > linesBefore;
  if (plan) {
    const PlanVerdict verdict = VerdictOf(planRun);
    std::fprintf(streams.out, "verdict  %s\n", VerdictText(verdict));
    std::fflush(streams.out);
    if (planRun.end == PlanEnd::kUnitLost) {
      Error(streams.err, "the unit on " + portName + " was lost: no status line for " +
                             std::to_string(kPlanLostPolls) + " polls in a row");
    }
    exitCode = verdict == PlanVerdict::kPassed     ? kHeadlessDone
               : verdict == PlanVerdict::kNotAsked ? kPlanNotAsked
                                                   : kPlanFailed;
    if (reportFailed) exitCode = kHeadlessFailed;
  } else if (!answered && !recordFailed) {
    Error(streams.err, "no status line from the unit on " + portName + " within " +
                           std::to_string(kFirstStatusLineWaitMs / 1000) + " s");
    exitCode = kHeadlessFailed;
  }
  const bool linkBack = engine.Link().state == LinkState::kAnswering;

  engine.Shutdown();
  state.record.Stop();
  if (recordFailed) {
    std::lock_guard lock(stoppedMutex);
    Error(streams.err, "record stopped: " + recordStopped);
    exitCode = kHeadlessFailed;
  }
  const HeadlessVerdict verdict = JudgeHeadlessRun({exitCode, linkLost, linkBack}, portName);
  if (!verdict.lastLine.empty()) Error(streams.err, verdict.lastLine);
  return verdict.exitStatus;
}

int RunHeadlessCommandLine(int argc, char** argv) {
  const HeadlessArguments parsed =
      ParseHeadlessArguments(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.end) {
    case HeadlessEnd::Help:
      std::fputs(HeadlessHelp().c_str(), stdout);
      return kHeadlessDone;
    case HeadlessEnd::Version:
      std::puts(VORN_VERSION_LINE("vornctl", VORN_PANEL_VERSION));
      return kHeadlessDone;
    case HeadlessEnd::Wrong:
      std::fprintf(stderr, "%s\n", WrongArgumentsLine("vornctl", parsed.error).c_str());
      return kHeadlessWrongArguments;
    case HeadlessEnd::Run:
      break;
  }
  return RunHeadless(parsed.options, {stdout, stderr});
}

}  // namespace vorn::panel
