#include "updater/cli/flash_cli.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/command_line.h"
#include "base/stop_signals.h"
#include "serial/port_naming.h"
#include "updater/cli/terminal.h"
#include "updater/firmware_file.h"
#include "updater/flash_ini.h"
#include "updater/program_unit.h"
#include "updater/programming.h"
#include "updater/unit_detection.h"
#include "updater/update_log.h"

namespace vorn::updater {

namespace {

constexpr int kBarCells = 30;
constexpr const char* kDefaultBarLabel = "Writing";
// Status lines of the page loops: on a terminal the progress bar shows them instead. Any
// other line naming a page (where an update stopped, say) ends the bar and is printed.
constexpr const char* kPageLineMark = "Program Memory Bank: &H";
constexpr const char* kPageLineVerbs[] = {"Writing ", "Verifying ", "Rewriting "};

bool IsPageLine(const std::string& text) {
  if (text.find(kPageLineMark) == std::string::npos) return false;
  for (const char* verb : kPageLineVerbs) {
    if (text.rfind(verb, 0) == 0) return true;
  }
  return false;
}

bool ParsePort(const std::string& text, int& port) {
  const std::optional<int> n = PortNumberFromText(text);
  if (!n) return false;
  port = *n;
  return true;
}

}  // namespace

ParsedArguments ParseFlashArguments(const std::vector<std::string>& args) {
  ParsedArguments p;
  const auto wrong = [&p](std::string why) {
    p.end = ArgumentsEnd::Wrong;
    p.error = std::move(why);
    return p;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    CommandLineOption option = NextOption(args, i, {"--port", "--file", "--code", "--start-word"});
    if (!option.error.empty()) return wrong(std::move(option.error));
    const std::string& name = option.name;
    const std::optional<std::string>& value = option.value;
    if (name == "--help" || name == "-h") {
      p.end = ArgumentsEnd::Help;
      return p;
    } else if (name == "--version") {
      p.end = ArgumentsEnd::Version;
      return p;
    } else if (name == "--port") {
      if (!ParsePort(*value, p.options.port)) {
        return wrong("--port takes a port number 1 to 15, not \"" + *value + "\"");
      }
    } else if (name == "--file") {
      if (value->empty()) return wrong("--file needs a file name");
      p.options.file = *value;
    } else if (name == "--code") {
      // The code itself is never repeated, not even in an error.
      if (value->empty()) return wrong("--code needs a maintenance code");
      p.options.code = *value;
    } else if (name == "--start-word") {
      p.options.startWord = ParseStartWord(*value);
      if (!p.options.startWord) {
        return wrong(
            "--start-word takes six hexadecimal digits as flash shows the start word, "
            "starting 04 (a jump), not \"" +
            *value + "\"");
      }
    } else if (name == "--yes") {
      p.options.yes = true;
    } else if (name == "--no-verify") {
      p.options.verify = false;
    } else if (name == "--quiet") {
      p.options.quiet = true;
    } else if (name.rfind("-", 0) == 0) {
      return wrong("unknown option " + name);
    } else {
      return wrong("unexpected argument \"" + name + "\"");
    }
  }
  return p;
}

std::string FlashHelp() {
  return R"(Usage: flash [--port N] [--file FILE] [--code CODE] [--yes] [--no-verify] [--quiet]
  or:  flash

Update the firmware of a VORN-7Q test set.

Without arguments flash opens its window. With arguments it runs the same update
from the command line, without a window, for production benches and scripts: it
detects the model, brings the unit into its boot loader, writes the firmware file
page by page, writes the configuration and resets the unit.

Every status line goes to standard output as the window shows it, one per line; on
a terminal a progress bar with the percentage and the pages written replaces the
page-by-page lines. A message box of the window becomes one line on standard error:
its title, a colon and its text. The maintenance code is never printed.

Options:
  --port N      the serial port COMn, N = 1 to 15 (default 4, as the window opens).
)" + PortNamesHelp("                ") +
         R"(  --file FILE   the firmware file to write (Intel HEX). Without it, the newest file
                for the detected model in the current folder, as the window chooses
                it, with no dialog: finding none is an error.
  --code CODE   the maintenance code, asked for only when the unit is found already
                in its boot loader; it names the model (see FILES). Without it, flash
                asks for the code with the typing hidden when standard input is a
                terminal; otherwise a unit in its boot loader is an error.
  --yes         answer OK to the "Invalid file" warning; without --yes that warning
                ends the run as an error. It comes when the model is not known (the
                code for an unknown model), when the file is named for another model
                than the unit's, and when the maintenance code names another model
                than the unit's memory signature does.
  --no-verify   do not read back and compare the written pages (as Verify=0 in
                flash.ini does).
  --quiet       print only errors and the final status line.
  --start-word XXXXXX
                maintenance: write this start word (the jump to the boot loader at
                the start of page 0) instead of the one read from the unit. Six hex
                digits as flash shows them ("Start word 04 02 00 kept" is 040200);
                the first byte must be 04. For a unit still in its boot loader whose
                start word was damaged ("Invalid Start Word"): take the word that a
                good unit of the same model shows.
  --help        print this text and exit.
  --version     print the version and exit.

Ctrl+C (SIGINT), SIGTERM or SIGHUP end an update between two exchanges with the
unit, never inside a page: the last status line says where it stopped, the port is
closed, and flash then ends by that signal, so a calling script stops as well. A
second signal while it stops ends it at once.

Exit status:
  0   the unit was written: "Programming Completed"
  1   a fatal end: the port does not open, the unit or its processor is not
      identified, no firmware file or a bad one, a file or code for another
      model without --yes, a start word that is not a jump, the connection was
      lost, the unit did not acknowledge every page, a page did not verify, or
      the maintenance code is missing or wrong
  2   wrong arguments
  The window always ends with 0.

Files:
  VORN7QC_V*.hex, VORN7Q2_V*.hex, VORN7Q1_V*.hex
      firmware files in the current folder for the VORN7Q_2C, VORN7Q_2 and VORN7Q_1;
      the four characters after the V are the version, and the highest one is
      chosen (letter case of the names aside).
  flash.ini
      in the current folder: the maintenance codes, one Key=Code line each, keys
      Code_VORN7Q_2C, Code_VORN7Q_2, Code_VORN7Q_1, Code_Unknown and Code_Exit (keys
      in any case, ';' or '#' start a comment). A missing file or key keeps the
      code built into the program. A line Verify=0 turns the read-back of the
      written pages off, in the window and on the command line; any other value
      leaves it on.
  $XDG_CONFIG_HOME/vorn7q/ports/COMn (default ~/.config/vorn7q/ports/COMn)
      the ports folder: a link per port to its device, e.g. a /dev/serial/by-id
      name, so a USB adapter keeps its number.
  $XDG_STATE_HOME/vorn7q/updates.csv (default ~/.local/state/vorn7q/updates.csv)
      the update log: one CSV row per update, from the window and from the command
      line: start time, port, how the model was found (identify, signature, code),
      model, device id, processor, firmware file and version, pages written,
      verification on/off and pages rewritten, the ending (the title of the box
      that ended it, "Update stopped ..." or "Programming Completed"), seconds.

Examples:
  flash --port 5
      update the unit on COM5 with the newest firmware file in this folder
  flash --port 5 --file VORN7QC_V0200.hex --quiet
      write that file, printing only errors and the final line
  flash --port 5 --code WAXEN
      a VORN7Q_2C that was left in its boot loader by an interrupted update
  flash --port 5 --code WAXEN --start-word 040200
      the same, when the run ended "Invalid Start Word" and a good VORN7Q_2C
      showed "Start word 04 02 00 kept"
  for n in 5 6 7 8; do flash --port $n > unit-COM$n.log 2>&1 || echo "COM$n failed"; done
      update four units in a row, one log each
)";
}

std::optional<StartWord> ParseStartWord(const std::string& text) {
  constexpr size_t kDigits = 2 * std::tuple_size_v<StartWord>;
  if (text.size() != kDigits ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  StartWord word{};
  for (size_t i = 0; i < word.size(); ++i) {
    word[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  }
  if (word[0] != kGotoOpcode) return std::nullopt;
  return word;
}

int PagesToWrite(uint32_t endAddress) {
  if (endAddress < FirstPageAfterBootLoader) return 1;
  return 2 + static_cast<int>((endAddress - FirstPageAfterBootLoader) / PageFileBytes);
}

std::string ProgressBarLine(const std::string& label, int pagesDone, int pagesTotal) {
  const int total = std::max(pagesTotal, 1);
  const int done = std::clamp(pagesDone, 0, total);
  const int cells = done * kBarCells / total;
  std::string line = label;
  line.resize(std::max<size_t>(line.size(), 10), ' ');
  line += "[" + std::string(cells, '#') + std::string(kBarCells - cells, '-') + "] ";
  const std::string percent = std::to_string(done * 100 / total);
  line += std::string(3 - std::min<size_t>(percent.size(), 3), ' ') + percent + "%  ";
  line += std::to_string(done) + "/" + std::to_string(total) + " pages";
  return line;
}

std::string BoxLine(const std::string& title, const std::string& text) {
  std::string joined;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find("\r\n", from);
    if (to == std::string::npos) to = text.size();
    const std::string part = text.substr(from, to - from);
    if (!part.empty() && part != kPressOkToClose) joined += (joined.empty() ? "" : " ") + part;
    from = to + 2;
  }
  return title + ": " + joined;
}

ConsoleView::ConsoleView(const FlashOptions& options, Streams streams)
    : options_(options), streams_(streams) {}

bool ConsoleView::StopRequested() const {
  return updater_ != nullptr && updater_->stopRequested.load();
}

void ConsoleView::Error(const std::string& line) {
  EndBar();
  std::fprintf(streams_.err, "%s\n", line.c_str());
  std::fflush(streams_.err);
}

void ConsoleView::ShowStatus(const std::string& text) {
  lastStatus_ = text;
  if (options_.quiet) return;
  if (barShown_ && IsPageLine(text)) {
    barLabel_ = text.substr(0, text.find(' '));
    DrawBar();
    return;
  }
  EndBar();
  std::fprintf(streams_.out, "%s\n", text.c_str());
  std::fflush(streams_.out);
}

void ConsoleView::SetProgressRange(int32_t minimum, int32_t maximum) {
  if (options_.quiet || !streams_.outIsTerminal) return;
  progressMin_ = minimum;
  pagesDone_ = 0;
  pagesTotal_ = PagesToWrite(static_cast<uint32_t>(std::max(maximum - minimum, 0)));
  barLabel_ = kDefaultBarLabel;
  barShown_ = true;
  DrawBar();
}

void ConsoleView::SetProgressPosition(int32_t position) {
  if (!barShown_) return;
  // The loop moves the bar once after each page; back at the start a new pass begins.
  pagesDone_ = position <= progressMin_ ? 0 : pagesDone_ + 1;
  DrawBar();
}

void ConsoleView::DrawBar() {
  std::fprintf(streams_.out, "\r%s\x1b[K",
               ProgressBarLine(barLabel_, pagesDone_, pagesTotal_).c_str());
  std::fflush(streams_.out);
}

void ConsoleView::EndBar() {
  if (!barShown_) return;
  barShown_ = false;
  std::fputc('\n', streams_.out);
  std::fflush(streams_.out);
}

Answer ConsoleView::MessageBox(const std::string& text, const std::string& title, Buttons buttons) {
  if (buttons == Buttons::Ok) {
    Error(BoxLine(title, text));
    return Answer::Ok;
  }
  // The one question of the sequence: go on with a file for a unit of unknown model.
  // After a refusal of this face's own (no file given) there is nothing to go on with.
  if (failed_ || StopRequested()) return Answer::Cancel;
  if (options_.yes) {
    Error(BoxLine(title, text) + " (answered OK: --yes)");
    return Answer::Ok;
  }
  Error(BoxLine(title, text) + " (answered Cancel: give --yes to answer OK)");
  return Answer::Cancel;
}

std::string ConsoleView::EndingCode() const {
  for (const MaintenanceCode& c : LoadMaintenanceCodes()) {
    if (c.endsProgram) return c.code;
  }
  return {};
}

std::string ConsoleView::InputBox(const std::string& /*prompt*/, const std::string& title,
                                  const std::string& /*defaultText*/) {
  EndBar();
  if (options_.code) {
    if (!codeUsed_) {
      codeUsed_ = true;
      return *options_.code;
    }
    // Asked again: the given code named no model.
    Error(title + ": the code given with --code is not a maintenance code (see flash.ini).");
    return EndingCode();
  }
  if (!streams_.inIsTerminal) {
    Error(title +
          ": the unit is in its boot loader; give its maintenance code with --code, or run "
          "flash at a terminal to type it.");
    return EndingCode();
  }
  if (prompts_++ > 0) Error(title + ": not a maintenance code; try again.");
  std::fprintf(streams_.err, "The unit is in its boot loader. Maintenance code (hidden; %s ends): ",
               EndingCode().c_str());
  std::fflush(streams_.err);
  bool ended = false;
  std::string typed = ReadHiddenLine(
      streams_.inFd, [this] { return StopRequested(); }, ended);
  std::fputc('\n', streams_.err);
  std::fflush(streams_.err);
  if (ended) return EndingCode();
  return typed;
}

std::string ConsoleView::OpenFileDialog(const FileDialogRequest& request) {
  // The window would ask; this face has no one to ask.
  failed_ = true;
  if (!options_.file.empty()) {
    Error("Invalid Hex File: Data File cannot be opened: " + options_.file);
    return {};
  }
  const UnitType unitType = updater_ != nullptr ? updater_->unitType : kUnitUnknown;
  if (const char* pattern = FirmwarePattern(unitType)) {
    std::error_code ec;
    Error(request.title + ": no firmware file " + pattern + " for the " + ModelName(unitType) +
          " in " + std::filesystem::current_path(ec).string() + "; give one with --file.");
  } else {
    Error(request.title +
          ": the unit's model is not known, so no firmware file is chosen for it; give one "
          "with --file (and --yes).");
  }
  return {};
}

void ConsoleView::EndProgram(int /*exitCode*/) {
  // The verdict is the sequence's result: only "Programming Completed" is a success.
}

void ConsoleView::Finish() {
  EndBar();
  if (options_.quiet && !lastStatus_.empty()) {
    std::fprintf(streams_.out, "%s\n", lastStatus_.c_str());
    std::fflush(streams_.out);
  }
}

int RunFlashCommandLine(int argc, char** argv) {
  const ParsedArguments parsed =
      ParseFlashArguments(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.end) {
    case ArgumentsEnd::Help:
      std::fputs(FlashHelp().c_str(), stdout);
      return kExitCompleted;
    case ArgumentsEnd::Version:
      std::printf("flash %s\n", kFlashVersion);
      return kExitCompleted;
    case ArgumentsEnd::Wrong:
      std::fprintf(stderr, "flash: %s\nTry 'flash --help' for more information.\n",
                   parsed.error.c_str());
      return kExitWrongArguments;
    case ArgumentsEnd::Run:
      break;
  }
  const FlashOptions& o = parsed.options;
  if (!o.file.empty()) {
    // A given file that cannot be used ends the run before the port is opened: the unit
    // is neither asked nor reset into its boot loader for an update that cannot happen.
    // (The run reads it again where the window would.)
    std::error_code ec;
    std::ifstream file(o.file, std::ios::binary);
    if (!std::filesystem::is_regular_file(o.file, ec) || !file) {
      std::fprintf(stderr, "Invalid Hex File: Data File cannot be opened: %s\n", o.file.c_str());
      return kExitFailed;
    }
    const uintmax_t size = std::filesystem::file_size(o.file, ec);
    if (!ec && size <= kMaxFirmwareFileBytes) {
      const HexImage image = ReadHexImage(file);
      if (file.bad() || image.fault) {
        std::fprintf(
            stderr, "Invalid Hex File: %s\n",
            image.fault ? HexFaultText(*image.fault).c_str() : "Data File cannot be read.");
        return kExitFailed;
      }
    }
  }

  PortChoice choice;
  choice.portText = std::to_string(o.port);
  SerialPort port(UpdaterProfile, choice, SystemClock());
  ConsoleView view(
      o, {stdout, stderr, kStandardInput, IsTerminal(kStandardOutput), IsTerminal(kStandardInput)});
  UpdateRun u(port, view, SystemClock());
  u.verify = o.verify;
  u.firmwareFile = o.file;
  u.givenStartWord = o.startWord;
  view.Attach(u);
  StopSignals signals(u.stopRequested);

  if (!port.OpenPort()) {
    std::fprintf(stderr, "Failure to find Comm. Port: COM%d cannot be opened: %s\n", o.port,
                 WhyPortDidNotOpen(o.port).c_str());
    signals.EndBySignal();
    return kExitFailed;
  }
  const auto started = std::chrono::system_clock::now();
  const bool completed = ProgramUnit(u);
  view.Finish();
  if (std::string why; !AppendUpdateLog(u, o.port, started, why)) {
    std::fprintf(stderr, "The update log was not written: %s\n", why.c_str());
  }
  port.ClosePort();
  std::fflush(stdout);
  std::fflush(stderr);
  signals.EndBySignal();
  return completed && !view.Failed() ? kExitCompleted : kExitFailed;
}

}  // namespace vorn::updater
