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

constexpr OptionSpec kHeadlessOptions[] = {
    {"--port", OptionKind::Value},      {"--load", OptionKind::Value},
    {"--record", OptionKind::Value},    {"--capture", OptionKind::Value},
    {"--seconds", OptionKind::Value},   {"--quiet"},
    {"--help", OptionKind::Ends, "-h"}, {"--version", OptionKind::Ends},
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
  const CommandLineRead read =
      ReadCommandLine(args, kHeadlessOptions, [&o](const GivenOption& option) -> std::string {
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
        }
        return {};
      });
  if (!read.error.empty()) {
    p.end = HeadlessEnd::Wrong;
    p.error = read.error;
  } else if (read.ended == "--help") {
    p.end = HeadlessEnd::Help;
  } else if (read.ended == "--version") {
    p.end = HeadlessEnd::Version;
  }
  return p;
}

std::string HeadlessHelp() {
  return std::string(
      R"(Usage: vornctl [--port N] [--load FILE] [--record FILE] [--capture FILE] [--seconds S] [--quiet]
  or:  vornctl

The VORN-7Q control panel. It sets the echoes the test set simulates for the depth
sounder under test (bottom and fish depth and reply level, fish-echo pulse pattern,
frequency shift, period stretch), shows the sounder's pulse the test set measures
once a second (frequency, width, period, volts peak-to-peak), captures a transmitted
pulse cycle by cycle and plots it, and saves and loads the settings as text files.

Without arguments vornctl opens its window. With arguments it runs without a window
and without a display, for automated benches and scripts: the window's start-up
(the settings of VORN_7Q2C.ini, the change to 115200 baud, "s"), then the settings
script of --load, one capture for --capture, then the status poll once a second,
and at the end the window's shutdown exchange (the unit back to 9600 baud). It reads
VORN_7Q2C.ini and never writes it.

Every status line the unit answers the poll with becomes a CSV row: its local time
(ISO 8601 with milliseconds and UTC offset) and its eight fields as received:
  time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,
  echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv
The rows go to the --record file, or else to standard output (the header first),
each one written whole and flushed, so a run that ends abruptly loses at most the
row being written.

Options:
  --port N         the serial port COMn, N = 1 to 15 (default: the Commport of
                   VORN_7Q2C.ini, 15 without it)
  --load FILE      a settings script (*.scp) applied after the start-up settings,
                   as File, Open File does
  --record FILE    append the rows to FILE (made when missing; the header is written
                   once, not again when FILE already starts with it)
  --capture FILE   one pulse capture after the start-up, written to FILE as CSV:
                   cycle,period_ticks,frequency_khz (frequency = 40000 / period, in
                   kHz with two decimals)
  --seconds S      how long to poll; 0: the start-up and the capture, then the end.
                   Default: until Ctrl+C (SIGINT), SIGTERM or SIGHUP
  --quiet          no rows on standard output (a --record file still gets them)
  --help           this text; no window
  --version        the version

Exit status:
  0   done
  1   the port does not open, no status line came within 5 s of the poll's start
      (with --seconds 0: nothing at all came from the unit), the capture found no
      pulse, or a row or the capture could not be written
  2   wrong arguments, or a --load file that does not exist
Errors go to standard error, one line each.

In the window, File, Record Measurements... keeps the same rows in a CSV file until
the item is unticked (a write error stops it and the status bar says why); File, Save
Capture... and Save Capture Picture... keep the last capture as CSV and as PNG. Alt
with the underlined letter, or F10, reaches the menus from the keyboard.

Files:
  VORN_7Q2C.ini   the settings, read at start and saved on Quit (by the window only)
  *.scp           settings scripts, saved and opened through the File menu
Both are kept in the current folder. Started from the desktop menu the panel runs
in ~/VORN-7Q, made on first start; started from a shell it uses the shell's folder.

Ports: COM1 to COM15, chosen at start and through "Comm Port". Port n is the
entry COMn of the ports folder when that folder exists, and nothing else:
  $XDG_CONFIG_HOME/vorn7q/ports (default ~/.config/vorn7q/ports)
A symbolic link there to a /dev/serial/by-id name gives a USB adapter a fixed
number. Without the folder COM1-COM4 are /dev/ttyS0-3, COM5-COM10 /dev/ttyUSB0-5
and COM11-COM15 /dev/ttyACM0-4. Opening a serial device needs membership of the
dialout group.

Examples:
  vornctl --port 4 --seconds 60 > run.csv
      a minute of measurements from the unit on COM4
  vornctl --port 4 --load deep.scp --record run.csv --capture pulse.csv --seconds 0
      set the unit up from a script, keep one capture, and end

Without a unit: vorn7q-sim --port 4 stands in for one on port 4.
)");
}

int RunHeadless(const HeadlessOptions& options, HeadlessStreams streams) {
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
      WrongArgument(streams.err, BadValue("--record", "a file it can write", options.record, why));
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
