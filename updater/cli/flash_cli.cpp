/*
 * Runs the updater from a terminal. Arguments are parsed into FlashOptions, and any given firmware
 * file is checked before the port opens. The port is then opened and ProgramUnit runs with a
 * ConsoleView, after which the log row is written and an exit code chosen. ConsoleView answers the
 * updater's view calls from the options and streams. Messages go to stderr, and the questions and
 * the maintenance-code prompt are answered from --yes, --code or a hidden terminal read. Page
 * status lines become a progress bar when stdout is a terminal and --quiet is not given. Attach
 * must come before ProgramUnit, so that stop requests and the unit type are visible to the view.
 */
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
#include "updater/hex_reader.h"
#include "updater/program_unit.h"
#include "updater/programming.h"
#include "updater/unit_detection.h"
#include "updater/update_log.h"

namespace vorn::updater {

namespace {

// Width of the bar between the brackets, in characters.
constexpr int kBarCells = 30;
constexpr const char* kDefaultBarLabel = "Writing";
// Status lines of the page loops: on a terminal the progress bar shows them instead. Any
// other line naming a page (where an update stopped, say) ends the bar and is printed.
constexpr const char* kPageLineMark = "Program Memory Bank: &H";
// A page line must begin with one of these; "Reading Program Memory Bank: &H…" does not, so it is
// printed rather than drawn.
constexpr const char* kPageLineVerbs[] = {"Writing ", "Verifying ", "Rewriting "};

bool IsPageLine(const std::string& text) {
  if (text.find(kPageLineMark) == std::string::npos) return false;
  for (const char* verb : kPageLineVerbs) {
    // rfind from position 0 is a prefix test.
    if (text.rfind(verb, 0) == 0) return true;
  }
  return false;
}

// On a refused text the port number is left as it was.
bool ParsePort(const std::string& text, int& port) {
  const std::optional<int> n = PortNumberFromText(text);
  if (!n) return false;
  port = *n;
  return true;
}

}  // namespace

ParsedArguments ParseFlashArguments(const std::vector<std::string>& args) {
  ParsedArguments p;
  FlashOptions& o = p.options;
  const CommandLineRead read = ReadCommandLine(
      args, OptionSpecs(FlashOptionTable()), [&o](const GivenOption& option) -> std::string {
        const std::string& value = option.value;
        if (option.name == "--port") {
          if (!ParsePort(value, o.port)) {
            return BadValue(option.name, "a port number 1 to 15", value);
          }
        } else if (option.name == "--file") {
          if (value.empty()) return BadValue(option.name, "a file name", value);
          o.file = value;
        } else if (option.name == "--code") {
          // The code itself is never repeated, not even in an error; only an empty one
          // is refused here.
          if (value.empty()) return BadValue(option.name, "a maintenance code", value);
          o.code = value;
        } else if (option.name == "--start-word") {
          o.startWord = ParseStartWord(value);
          if (!o.startWord) {
            return BadValue(option.name,
                            "six hexadecimal digits as flash shows the start word, starting "
                            "04 (a jump)",
                            value);
          }
        } else if (option.name == "--force-start-word") {
          o.forceStartWord = true;
        } else if (option.name == "--read-start-word") {
          o.readStartWord = true;
        } else if (option.name == "--yes") {
          o.yes = true;
        } else if (option.name == "--no-verify") {
          o.verify = false;
        } else if (option.name == "--quiet") {
          o.quiet = true;
        }
        return {};
      });
  // An error outranks --help and --version, and --help outranks --version.
  if (!read.error.empty()) {
    p.end = ArgumentsEnd::Wrong;
    p.error = read.error;
  } else if (read.ended == "--help") {
    p.end = ArgumentsEnd::Help;
  } else if (read.ended == "--version") {
    p.end = ArgumentsEnd::Version;
  }
  if (p.end == ArgumentsEnd::Wrong || p.end == ArgumentsEnd::Help ||
      p.end == ArgumentsEnd::Version) {
    return p;
  }
  // Marks the result wrong and returns a copy, so each refusal below is a single return.
  const auto wrong = [&p](std::string why) {
    p.end = ArgumentsEnd::Wrong;
    p.error = std::move(why);
    return p;
  };
  // Option combinations are checked only after every option is read, so their order on the line
  // does not matter.
  if (p.options.readStartWord && (p.options.startWord || !p.options.file.empty())) {
    return wrong("--read-start-word writes nothing: leave out --start-word and --file");
  }
  if (p.options.forceStartWord && !p.options.startWord) {
    return wrong("--force-start-word needs --start-word");
  }
  return p;
}

std::optional<StartWord> ParseStartWord(const std::string& text) {
  // Two hex digits per byte of StartWord.
  constexpr size_t kDigits = 2 * std::tuple_size_v<StartWord>;
  // All characters are checked to be hex digits first, so stoul never throws and never accepts a
  // sign or "0x".
  if (text.size() != kDigits ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  StartWord word{};
  for (size_t i = 0; i < word.size(); ++i) {
    // "040200" gives bytes {0x04, 0x02, 0x00}, and the result is kept only when the first byte is
    // kGotoOpcode.
    word[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  }
  if (word[0] != kGotoOpcode) return std::nullopt;
  return word;
}

// One page for anything below kFirstPageAfterBootLoader; otherwise 2 plus the whole file pages
// past it, so an end 2.5 × kPageFileBytes past that address gives 2 + 2 = 4.
int PagesToWrite(uint32_t endAddress) {
  if (endAddress < kFirstPageAfterBootLoader) return 1;
  return 2 + static_cast<int>((endAddress - kFirstPageAfterBootLoader) / kPageFileBytes);
}

std::string ProgressBarLine(const std::string& label, int pagesDone, int pagesTotal) {
  // A total of 0 or less counts as 1, and done is clamped into 0..total, so the division and the
  // cell count stay in range.
  const int total = std::max(pagesTotal, 1);
  const int done = std::clamp(pagesDone, 0, total);
  const int cells = done * kBarCells / total;
  std::string line = label;
  line.resize(std::max<size_t>(line.size(), 10), ' ');
  // For label "Writing", 5 of 20 pages, the label is padded to 10 characters and cells = 5 × 30 /
  // 20 = 7. The line reads "Writing   [#######" + 23 dashes + "]  25%  5/20 pages".
  line += "[" + std::string(cells, '#') + std::string(kBarCells - cells, '-') + "] ";
  const std::string percent = std::to_string(done * 100 / total);
  line += std::string(3 - std::min<size_t>(percent.size(), 3), ' ') + percent + "%  ";
  line += std::to_string(done) + "/" + std::to_string(total) + " pages";
  return line;
}

std::string BoxLine(const std::string& title, const std::string& text) {
  std::string joined;
  size_t from = 0;
  // The <= makes the text after the last CRLF (or the whole text, if there is none) a part; from
  // then jumps past the end and the loop stops.
  while (from <= text.size()) {
    size_t to = text.find("\r\n", from);
    if (to == std::string::npos) to = text.size();
    const std::string part = text.substr(from, to - from);
    // Blank parts and the "press OK" line are dropped, and the rest are joined with single spaces.
    if (!part.empty() && part != kPressOkToClose) joined += (joined.empty() ? "" : " ") + part;
    from = to + 2;
  }
  return title + ": " + joined;
}

ConsoleView::ConsoleView(const FlashOptions& options, Streams streams)
    : options_(options), streams_(streams) {}

bool ConsoleView::StopRequested() const {
  // No stop is seen before Attach sets updater_.
  return updater_ != nullptr && updater_->stopRequested.load();
}

void ConsoleView::Error(const std::string& line) {
  EndBar();
  std::fprintf(streams_.err, "%s\n", line.c_str());
  std::fflush(streams_.err);
}

void ConsoleView::ShowStatus(const std::string& text) {
  // Recorded even when quiet, so Finish can print the last status.
  lastStatus_ = text;
  if (options_.quiet) return;
  // While the bar shows, a page line changes only the bar's label to its first word, e.g.
  // "Verifying".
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
  // No bar unless stdout is a terminal and --quiet is not given; then barShown_ stays false and
  // the position calls do nothing.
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
  // "\r" redraws over the same line, and "\x1b[K" erases what a longer earlier line left to the
  // right.
  std::fprintf(streams_.out, "\r%s\x1b[K",
               ProgressBarLine(barLabel_, pagesDone_, pagesTotal_).c_str());
  std::fflush(streams_.out);
}

void ConsoleView::EndBar() {
  // The newline leaves the bar's last state on screen, so following output starts on a fresh line.
  if (!barShown_) return;
  barShown_ = false;
  std::fputc('\n', streams_.out);
  std::fflush(streams_.out);
}

Answer ConsoleView::MessageBox(const std::string& text, const std::string& title, Buttons buttons) {
  // A box with only OK is a message; it is printed and answered OK.
  if (buttons == Buttons::Ok) {
    Error(BoxLine(title, text));
    return Answer::Ok;
  }
  // The offer of a recorded start word: the command line names the word and the option
  // that writes it, and writes nothing on its own.
  if (title == kInvalidStartWordTitle) {
    Error(BoxLine(title, text));
    return Answer::Cancel;
  }
  // The one question of the sequence: go on with a file for a unit of unknown model.
  // After a refusal of this face's own (no file given) there is nothing to go on with.
  if (failed_ || StopRequested()) return Answer::Cancel;
  if (options_.yes) {
    Error(BoxLine(title, text) + " (answered OK: --yes)");
    return Answer::Ok;
  }
  // The run then says where the unit is and the next step.
  Error(BoxLine(title, text) + " (answered Cancel: give --yes to answer OK)");
  return Answer::Cancel;
}

std::string ConsoleView::EndingCode() const {
  // The first code flagged endsProgram, which is what the prompt names as ending; empty when
  // flash.ini has none.
  for (const MaintenanceCode& c : LoadMaintenanceCodes()) {
    if (c.endsProgram) return c.code;
  }
  return {};
}

std::string ConsoleView::InputBox(const std::string& /*prompt*/, const std::string& title,
                                  const std::string& /*defaultText*/) {
  EndBar();
  if (options_.code) {
    // The given code is answered once; a second request means the updater did not accept it.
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
  // Every prompt after the first says that the last entry was refused.
  if (prompts_++ > 0) Error(title + ": not a maintenance code; try again.");
  std::fprintf(streams_.err, "The unit is in its boot loader. Maintenance code (hidden; %s ends): ",
               EndingCode().c_str());
  std::fflush(streams_.err);
  bool ended = false;
  std::string typed = ReadHiddenLine(
      streams_.inFd, [this] { return StopRequested(); }, ended);
  std::fputc('\n', streams_.err);
  std::fflush(streams_.err);
  // When ReadHiddenLine reports ended, the ending code is returned instead of any partial text.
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
  // The model is known only once a run is attached.
  const UnitType unitType = updater_ != nullptr ? updater_->unitType : kUnitUnknown;
  if (const char* pattern = FirmwarePattern(unitType)) {
    // The error_code overload lets current_path fail without throwing.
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
  // With --quiet, only the run's last status line is printed, once at the end.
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
      std::puts(VORN_VERSION_LINE("flash", VORN_FLASH_VERSION));
      return kExitCompleted;
    case ArgumentsEnd::Wrong:
      std::fprintf(stderr, "%s\n", WrongArgumentsLine("flash", parsed.error).c_str());
      return kExitWrongArguments;
    case ArgumentsEnd::Run:
      break;
  }
  const FlashOptions& o = parsed.options;
  PortChoice choice;
  // The port is passed as its number in text, e.g. 3 becomes "3".
  choice.portText = std::to_string(o.port);
  SerialPort port(UpdaterProfile, choice, SystemClock());
  ConsoleView view(
      o, {stdout, stderr, kStandardInput, IsTerminal(kStandardOutput), IsTerminal(kStandardInput)});
  UpdateRun u(port, view, SystemClock());
  u.commandLine = true;
  u.verify = o.verify;
  u.firmwareFile = o.file;
  u.givenStartWord = o.startWord;
  u.forceStartWord = o.forceStartWord;
  u.readStartWordOnly = o.readStartWord;
  view.Attach(u);
  // Lets a stop signal set u.stopRequested, which ConsoleView's prompts and questions check.
  StopSignals signals(u.stopRequested);
  const auto started = std::chrono::system_clock::now();
  // Every run asked to update a port gets its row, also one that never reached the unit.
  const auto log = [&] {
    // A failed log write is reported on stderr but does not change the exit code.
    if (std::string why; !AppendUpdateLog(u, o.port, started, why)) {
      std::fprintf(stderr, "The update log was not written: %s\n", why.c_str());
    }
  };

  if (!o.file.empty()) {
    // A given file that cannot be used ends the run before the port is opened: the unit
    // is neither asked nor reset into its boot loader for an update that cannot happen.
    // (The run reads it again where the window would.)
    const auto refuse = [&](const std::string& text) {
      std::fprintf(stderr, "Invalid Hex File: %s\n", text.c_str());
      u.firmwarePath = o.file;
      u.ending = "Invalid Hex File";
      log();
      return kExitFailed;
    };
    std::error_code ec;
    std::ifstream file(o.file, std::ios::binary);
    // The file must be a regular file and must also open as a stream.
    if (!std::filesystem::is_regular_file(o.file, ec) || !file) {
      return refuse("Data File cannot be opened: " + o.file);
    }
    const uintmax_t size = std::filesystem::file_size(o.file, ec);
    // A file whose size cannot be read or exceeds kMaxFirmwareFileBytes is not parsed here and is
    // left to the run's own reading.
    if (!ec && size <= kMaxFirmwareFileBytes) {
      const HexImage image = ReadHexImage(file);
      if (file.bad() || image.fault) {
        return refuse(image.fault ? HexFaultText(*image.fault) : "Data File cannot be read.");
      }
    }
  }
  if (!port.OpenPort()) {
    std::fprintf(stderr, "Failure to find Comm. Port: COM%d cannot be opened: %s\n", o.port,
                 WhyPortDidNotOpen(o.port).c_str());
    u.ending = "Failure to find Comm. Port";
    log();
    signals.EndBySignal();
    return kExitFailed;
  }
  const bool completed = ProgramUnit(u);
  view.Finish();
  log();
  port.ClosePort();
  std::fflush(stdout);
  std::fflush(stderr);
  signals.EndBySignal();
  // A refused start word takes precedence. A read-only run succeeds only when the run ended with
  // kStartWordRead. Any other run succeeds only when ProgramUnit completed and the view met no
  // failure.
  if (u.startWordRefused) return kExitWrongArguments;
  if (o.readStartWord) return u.ending == kStartWordRead ? kExitCompleted : kExitFailed;
  return completed && !view.Failed() ? kExitCompleted : kExitFailed;
}

}  // namespace vorn::updater
