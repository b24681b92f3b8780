#pragma once
// vornctl without a window, for automated benches and scripts: the panel's own start-up
// exchange, an optional settings script, an optional capture, then the status poll for
// a number of seconds or until Ctrl+C, SIGTERM or SIGHUP, and the panel's own shutdown
// exchange. The logic is the window's, behind HeadlessView; no Qt, no display.
//
//   vornctl --port 4 --load bench.scp --record run.csv --seconds 600
//   vornctl --port 4 --seconds 60 > run.csv
//
// It reads VORN_7Q2C.ini like the window and never writes it.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/help_text.h"
#include "panel/panel_controller.h"

namespace vorn::panel {

// Exit status without a window: kHeadlessDone, kHeadlessFailed and kHeadlessLinkRecovered
// (panel_controller.h, with the run's verdict), and the command line itself wrong.
inline constexpr int kHeadlessWrongArguments = kExitWrongArguments;
// A test plan: a check failed or an answer was No (also kHeadlessFailed), or a question
// could not be asked (no terminal) while every check passed.
inline constexpr int kPlanFailed = kHeadlessFailed;
inline constexpr int kPlanNotAsked = 3;
// Stopped by a signal: the process ends by that signal (a shell reports 128 + N).
// How long after the poll starts the first status line may take.
inline constexpr int kFirstStatusLineWaitMs = 5000;

struct HeadlessOptions {
  std::string port;  // "" for the start-up file's
  std::string load;
  std::string record;
  std::string capture;
  std::optional<double> seconds;  // none: until a signal
  bool quiet = false;
  // A test plan run instead of the poll, its report and the sounder's ID for it.
  std::string plan;
  std::string report;
  std::string sounder;
};

enum class HeadlessEnd { Run, Help, Version, Wrong };
struct HeadlessArguments {
  HeadlessEnd end = HeadlessEnd::Run;
  HeadlessOptions options;
  std::string error;  // for Wrong: what is wrong, without the program name
};
// Options as "--name value" or "--name=value"; a later option replaces an earlier one.
HeadlessArguments ParseHeadlessArguments(const std::vector<std::string>& args);
// --help in `platform`'s words (the man page's text on Linux).
std::string HeadlessHelp(Platform platform = kThisPlatform);
// The options (the reader's table and their --help lines) and the exit statuses, for the
// README's check.
std::span<const HelpOption> HeadlessOptionTable();
std::span<const ExitRow> HeadlessExitTable();

struct HeadlessStreams {
  std::FILE* out;  // the rows without --record
  std::FILE* err;  // one line per error
};
// Runs the options; the exit status.
int RunHeadless(const HeadlessOptions& options, HeadlessStreams streams);
// The whole command line: parses, prints help or version, runs.
int RunHeadlessCommandLine(int argc, char** argv);

}  // namespace vorn::panel
