#include "panel/cli/headless_run.h"

#include <atomic>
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
#include "panel/control_ids.h"
#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/panel_engine.h"
#include "serial/port_naming.h"
#include "vorn_version.h"

namespace vorn::panel {

namespace {

using Clock = std::chrono::steady_clock;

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

void Error(std::FILE* err, const std::string& line) {
  std::fprintf(err, "vornctl: %s\n", line.c_str());
  std::fflush(err);
}

}  // namespace

HeadlessArguments ParseHeadlessArguments(const std::vector<std::string>& args) {
  HeadlessArguments p;
  const auto wrong = [&p](std::string why) {
    p.end = HeadlessEnd::Wrong;
    p.error = std::move(why);
    return p;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    CommandLineOption option =
        NextOption(args, i, {"--port", "--load", "--record", "--capture", "--seconds"});
    if (!option.error.empty()) return wrong(std::move(option.error));
    const std::string& name = option.name;
    const std::optional<std::string>& value = option.value;
    HeadlessOptions& o = p.options;
    if (name == "--help" || name == "-h") {
      p.end = HeadlessEnd::Help;
      return p;
    } else if (name == "--version") {
      p.end = HeadlessEnd::Version;
      return p;
    } else if (name == "--port") {
      const std::optional<int> n = PortNumberFromText(*value);
      if (!n) return wrong("--port takes a port number 1 to 15, not \"" + *value + "\"");
      o.port = std::to_string(*n);
    } else if (name == "--seconds") {
      o.seconds = ParseSeconds(*value);
      if (!o.seconds) return wrong("--seconds takes a number of seconds, not \"" + *value + "\"");
    } else if (name == "--load" || name == "--record" || name == "--capture") {
      if (value->empty()) return wrong(name + " needs a file name");
      (name == "--load" ? o.load : name == "--record" ? o.record : o.capture) = *value;
    } else if (name == "--quiet") {
      o.quiet = true;
    } else if (name.rfind("-", 0) == 0) {
      return wrong("unknown option " + name);
    } else {
      return wrong("unexpected argument \"" + name + "\"");
    }
  }
  return p;
}

int RunHeadless(const HeadlessOptions& options, HeadlessStreams streams) {
  std::error_code ec;
  if (!options.load.empty() && !std::filesystem::is_regular_file(options.load, ec)) {
    Error(streams.err, "--load: " + options.load + " is not a file");
    return kHeadlessWrongArguments;
  }
  // A reader of standard output that goes away ends the record, not the program: the
  // unit still gets its shutdown exchange.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::atomic<bool> stopRequested{false};
  StopSignals stopSignals(stopRequested);

  HeadlessView view;
  PanelEngine engine(view);
  PanelState& state = engine.State();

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
      Error(streams.err, "--record: " + why);
      return kHeadlessWrongArguments;
    }
  } else if (!options.quiet) {
    state.record.StartOnStream(streams.out);
  }

  // Timer 1 without a window: the next tick's time, while it runs.
  std::optional<Clock::time_point> nextTick;
  const auto startTimer = [&nextTick] {
    nextTick = Clock::now() + std::chrono::milliseconds(kPollPeriodMs);
  };
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&nextTick] { nextTick.reset(); };
  hooks.startPollTimer = startTimer;
  hooks.captureCycles = [&engine] {
    CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
  };
  PanelEventHandler handler(engine, std::move(hooks));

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
  if (!stopRequested && !options.load.empty()) engine.OpenScript(options.load);
  if (!stopRequested && !options.capture.empty()) {
    handler.OnCommand(kUpdateButton, kClickedCode);
    std::string why;
    if (!HasCapture(state)) {
      Error(streams.err, "no capture: the unit on " + portName + " reported no pulse");
      exitCode = kHeadlessFailed;
    } else if (!SaveCaptureCsv(state, options.capture, why)) {
      Error(streams.err, "--capture: " + why);
      exitCode = kHeadlessFailed;
    }
  }

  const auto pollStart = Clock::now();
  const uint64_t linesBefore = state.statusLinesShown.load();
  const auto pollEnd = options.seconds
                           ? pollStart + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(*options.seconds))
                           : Clock::time_point::max();
  const bool polls = !options.seconds || *options.seconds > 0;
  bool answered = !polls;
  while (polls && !stopRequested && !recordFailed && Clock::now() < pollEnd) {
    view.RunPosted();
    answered = state.statusLinesShown.load() > linesBefore;
    if (!answered &&
        Clock::now() - pollStart >= std::chrono::milliseconds(kFirstStatusLineWaitMs)) {
      break;
    }
    if (nextTick && Clock::now() >= *nextTick) {
      handler.OnTimer();
      continue;
    }
    std::this_thread::sleep_for(kLoopStep);
  }
  view.RunPosted();
  answered = answered || state.statusLinesShown.load() > linesBefore;
  if (polls && !answered) {
    Error(streams.err, "no status line from the unit on " + portName + " within " +
                           std::to_string(kFirstStatusLineWaitMs / 1000) + " s");
    exitCode = kHeadlessFailed;
  }
  if (!polls && options.capture.empty() && state.lastLine.Load().empty()) {
    Error(streams.err, "no reply from the unit on " + portName);
    exitCode = kHeadlessFailed;
  }

  engine.Shutdown();
  state.record.Stop();
  if (recordFailed) {
    std::lock_guard lock(stoppedMutex);
    Error(streams.err, "record stopped: " + recordStopped);
    exitCode = kHeadlessFailed;
  }
  return exitCode;
}

int RunHeadlessCommandLine(int argc, char** argv) {
  const HeadlessArguments parsed =
      ParseHeadlessArguments(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.end) {
    case HeadlessEnd::Help:
      std::fputs(HeadlessHelp().c_str(), stdout);
      return kHeadlessDone;
    case HeadlessEnd::Version:
      std::printf("vornctl %s\n", VORN_PANEL_VERSION);
      return kHeadlessDone;
    case HeadlessEnd::Wrong:
      std::fprintf(stderr, "vornctl: %s (vornctl --help tells more)\n", parsed.error.c_str());
      return kHeadlessWrongArguments;
    case HeadlessEnd::Run:
      break;
  }
  return RunHeadless(parsed.options, {stdout, stderr});
}

}  // namespace vorn::panel
