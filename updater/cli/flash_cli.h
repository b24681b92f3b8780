#pragma once
// The flash program's second face: the update sequence run from the command line, for
// production benches and scripts. It implements UpdaterView once more: status lines to
// standard output (on a terminal a one-line progress bar for the pages), each message box
// as one line on standard error, and the exit code as the verdict.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/help_text.h"
#include "updater/updater.h"
#include "updater/updater_view.h"
#include "vorn_version.h"

namespace vorn::updater {

constexpr const char* kFlashVersion = VORN_FLASH_VERSION;
constexpr int kDefaultCliPort = 4;  // the port the window opens first

// Exit status of the command line.
constexpr int kExitCompleted = 0;  // "Programming Completed" (--read-start-word: read)
constexpr int kExitFailed = 1;     // every fatal end
using vorn::kExitWrongArguments;   // the command line itself is wrong

struct FlashOptions {
  int port = kDefaultCliPort;
  std::string file;                 // empty: the file choice for the detected model
  std::optional<std::string> code;  // the maintenance code; never printed
  // Maintenance: the start word to write instead of the one read, upper byte first.
  std::optional<StartWord> startWord;
  bool forceStartWord = false;  // replace a start word that reads as a good jump
  bool readStartWord = false;   // read and print page 0's start word; write nothing
  bool yes = false;
  bool verify = true;
  bool quiet = false;
};

enum class ArgumentsEnd { Run, Help, Version, Wrong };
struct ParsedArguments {
  ArgumentsEnd end = ArgumentsEnd::Run;
  FlashOptions options;
  std::string error;  // for Wrong: what is wrong, without the program name
};
// Options as "--name value" or "--name=value"; a later option replaces an earlier one.
ParsedArguments ParseFlashArguments(const std::vector<std::string>& args);
// --help in `platform`'s words (the man page's text on Linux).
std::string FlashHelp(Platform platform = kThisPlatform);
// The options (the reader's table and their --help lines) and the exit statuses, for the
// README's check.
std::span<const HelpOption> FlashOptionTable();
std::span<const ExitRow> FlashExitTable();
// Six hexadecimal digits, upper byte first, that make a jump (first byte 04).
std::optional<StartWord> ParseStartWord(const std::string& text);

// Pages the page loop writes for a file ending at endAddress: page 0, then every page
// from 0x1800 up to the last one starting at or below endAddress.
int PagesToWrite(uint32_t endAddress);
// "Writing    [##########----------]  50%  2/4 pages"
std::string ProgressBarLine(const std::string& label, int pagesDone, int pagesTotal);
// A box as one line: its text lines joined by a blank, "Press OK to close" left out
// (there is nothing to press), after the title and a colon.
std::string BoxLine(const std::string& title, const std::string& text);

class ConsoleView : public UpdaterView {
 public:
  struct Streams {
    FILE* out;
    FILE* err;
    int inFd;  // for the hidden code prompt
    bool outIsTerminal;
    bool inIsTerminal;
  };
  ConsoleView(const FlashOptions& options, Streams streams);
  // The updater this view reports for: its model names the missing firmware file and its
  // stop request ends the code prompt.
  void Attach(const UpdateRun& updater) { updater_ = &updater; }

  void ShowStatus(const std::string& text) override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  void EndProgram(int exitCode) override;

  // After the sequence: ends the progress bar; with --quiet prints the last status line.
  void Finish();
  // True when this face refused something the window would have asked about (no file
  // for the unit): the run is not a success even if the sequence went on to its end.
  bool Failed() const { return failed_; }

 private:
  void Error(const std::string& line);
  void DrawBar();
  void EndBar();
  std::string EndingCode() const;
  bool StopRequested() const;

  FlashOptions options_;
  Streams streams_;
  const UpdateRun* updater_ = nullptr;
  std::string lastStatus_;
  bool failed_ = false;
  bool codeUsed_ = false;
  int prompts_ = 0;
  // The progress bar, on a terminal only.
  bool barShown_ = false;
  int32_t progressMin_ = 0;
  int pagesDone_ = 0;
  int pagesTotal_ = 0;
  std::string barLabel_;
};

// The whole command-line program: parses argv, runs the update, returns the exit code.
// Creates no window and needs no display.
int RunFlashCommandLine(int argc, char** argv);

}  // namespace vorn::updater
