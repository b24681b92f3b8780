// flash --help, in the words of each platform: on Linux its ports folder, signals, folders
// and shell, on Windows its COM ports in Device Manager, the console, %LOCALAPPDATA% and the
// two command prompts. What both say is written once.
#include "base/help_text.h"
#include "updater/cli/flash_cli.h"

namespace vorn::updater {

namespace {

// The column where each option's description starts. 16 matches the hand-written Linux text: "
// --port N" is 10 characters, and 6 blanks follow it. An option longer than that, such as
// "--start-word XXXXXX", stands on its own line there, with its description below it indented 16
// blanks.
constexpr size_t kOptionColumn = 16;
// The column where the exit-status descriptions start. "  0   " is 2 blanks, the status and 3
// blanks, 6 in all. The continuation lines under status 1 start with the same 6 blanks.
constexpr size_t kExitColumn = 6;

// Each row holds the option's name and kind, then the placeholder shown after the name (empty for
// a flag), then its description. Where a row carries two texts, the first is the Linux wording
// (ports folder, /dev names) and the second the Windows wording (Device Manager). Both writes a
// text the platforms share only once. The rows marked Ends are --help and --version, whose texts
// say "print ... and exit". FlashOptionTable returns this same array.
constexpr HelpOption kOptions[] = {
    {{"--port", OptionKind::Value},
     "N",
     {"the serial port COMn, N = 1 to 15 (default 4, as the window opens).\n"
      "Port n is the entry COMn of the ports folder when that folder exists,\n"
      "otherwise /dev/ttyS0-3 (1-4), /dev/ttyUSB0-5 (5-10), /dev/ttyACM0-4\n"
      "(11-15).",
      "the serial port COMn, N = 1 to 15 (default 4). Device Manager shows\n"
      "the number under \"Ports (COM & LPT)\", e.g. \"USB Serial Port (COM5)\";\n"
      "a number above 15 can be changed there (Properties, Port Settings,\n"
      "Advanced, COM Port Number)."}},
    {{"--file", OptionKind::Value},
     "FILE",
     Both("the firmware file to write (Intel HEX). Without it, the newest file\n"
          "for the detected model in the current folder, as the window chooses\n"
          "it, with no dialog: finding none is an error.")},
    {{"--code", OptionKind::Value},
     "CODE",
     {"the maintenance code, asked for only when the unit is found already\n"
      "in its boot loader; it names the model (see Files). Without it, flash\n"
      "asks for the code with the typing hidden when standard input is a\n"
      "terminal; otherwise a unit in its boot loader is an error.",
      "the maintenance code, asked for only when the unit is found already\n"
      "in its boot loader; it names the model (see Files). Without it, flash\n"
      "asks for the code with the typing hidden when it runs in a console\n"
      "window; otherwise a unit in its boot loader is an error."}},
    {{"--yes"},
     "",
     Both("answer OK to the \"Invalid file\" warning; without --yes that warning\n"
          "ends the run as an error. It comes when the model is not known (the\n"
          "code for an unknown model), when the file is named for another model\n"
          "than the unit's, and when the maintenance code names another model\n"
          "than the unit's memory signature does.")},
    {{"--no-verify"},
     "",
     Both("do not read back and compare the written pages (as Verify=0 in\n"
          "flash.ini does).")},
    {{"--quiet"}, "", Both("print only errors and the final status line.")},
    {{"--start-word", OptionKind::Value},
     "XXXXXX",
     Both("maintenance: write this start word (the jump to the boot loader at\n"
          "the start of page 0) instead of the one read from the unit. Six hex\n"
          "digits as flash shows them (\"Start word 04 02 00 kept\" is 040200);\n"
          "the first byte must be 04. For a unit still in its boot loader whose\n"
          "start word was damaged (\"Invalid Start Word\"): take the word that a\n"
          "good unit of the same model shows. A unit whose start word reads as a\n"
          "good jump other than XXXXXX is refused (exit 2), nothing written.")},
    {{"--force-start-word"},
     "",
     Both("with --start-word: replace even a start word that reads as a good\n"
          "jump.")},
    {{"--read-start-word"},
     "",
     Both("read the unit's start word and print it with the --start-word\n"
          "that writes it; nothing is written. A unit found in its application\n"
          "is reset back into it; one found in its boot loader stays there. Run\n"
          "it on a good unit of the same model to mend one whose start word was\n"
          "damaged.")},
    {{"--help", OptionKind::Ends, "-h"}, "", Both("print this text and exit.")},
    {{"--version", OptionKind::Ends}, "", Both("print the version and exit.")},
};

// Each row is the label printed in the exit column and what it means. 0 and 1 match kExitCompleted
// and kExitFailed in flash_cli.h. A signal has no single number. On Linux the shell reports 128 +
// N, e.g. 130 for SIGINT (2). On Windows the label is 0xC000013A read as a signed 32-bit integer:
// 3221225786 − 4294967296 = −1073741510.
constexpr ExitRow kExits[] = {
    {Both("0"), Both("the unit was written: \"Programming Completed\"")},
    {Both("1"), Both("a fatal end: the port does not open, the unit or its processor is not\n"
                     "identified, no firmware file or a bad one, a file or code for another\n"
                     "model without --yes, a start word that is not a jump, the connection was\n"
                     "lost, the unit did not acknowledge every page, a page did not verify, or\n"
                     "the maintenance code is missing or wrong")},
    {Both("2"), Both("wrong arguments, or a --start-word other than the good jump the unit holds")},
    {{"a signal", "-1073741510"},
     {"stopped by SIGINT, SIGTERM or SIGHUP (a shell reports 128 + N)",
      "stopped by Ctrl+C, Ctrl+Break or the console window closing (0xC000013A)"}},
};

// The text before the option list, ending in "Options:". A pair whose second text is empty leaves
// that piece out of the Windows help, like the bare "or: flash" usage line. A pair whose first
// text is empty adds a Windows-only line, like the PowerShell ".\flash" hint. The pair before the
// last ends its paragraph with no newline, so the last piece starts with a blank and completes
// that paragraph on either platform.
constexpr Words kHead[] = {
    Both("Usage: flash [--port N] [--file FILE] [--code CODE] [--yes] [--no-verify] [--quiet]\n"
         "             [--start-word XXXXXX [--force-start-word]]\n"
         "  or:  flash [--port N] [--code CODE] --read-start-word\n"),
    {"  or:  flash\n", ""},
    Both("\n"
         "Update the firmware of a VORN-7Q test set.\n"
         "\n"),
    {"Without arguments flash opens its window. With arguments it runs the same update\n"
     "from the command line, without a window, for production benches and scripts: it\n",
     "With arguments flash runs the update in the console (Command Prompt or PowerShell),\n"
     "without a window, for production benches and scripts: it\n"},
    Both("detects the model, brings the unit into its boot loader, writes the firmware file\n"
         "page by page, writes the configuration and resets the unit.\n"),
    {"", "In PowerShell a program in the current folder starts as .\\flash.\n"},
    Both("\n"),
    {"Every status line goes to standard output as the window shows it, one per line; on\n"
     "a terminal a progress bar with the percentage and the pages written replaces the\n"
     "page-by-page lines. A message box of the window becomes one line on standard error:\n"
     "its title, a colon and its text.",
     "Every status line goes to standard output, one per line; in a console window a\n"
     "progress bar with the percentage and the pages written replaces the page-by-page\n"
     "lines. A message of the update becomes one line on standard error: its title, a\n"
     "colon and its text."},
    Both(" The maintenance code is never printed.\n"
         "\n"
         "Options:\n"),
};

// Sits between the option lines and the exit lines: how a stop request ends a run on each
// platform, then the "Exit status" heading. The Windows text also says to keep the unit powered
// and finish with --code, and its heading names where each command prompt keeps the status.
constexpr Words kStops[] = {
    Both("\n"),
    {"Ctrl+C (SIGINT), SIGTERM or SIGHUP end an update between two exchanges with the\n"
     "unit, never inside a page: the last status line says where it stopped, the port is\n"
     "closed, and flash then ends by that signal, so a calling script stops as well. A\n"
     "second signal while it stops ends it at once.\n",
     "Ctrl+C, Ctrl+Break or closing the console window end an update between two\n"
     "exchanges with the unit, never inside a page: the last status line says where it\n"
     "stopped and the port is closed. A second Ctrl+C while it stops ends it at once.\n"
     "Keep the unit switched on: a unit stopped in the middle stays in its boot loader,\n"
     "and the next run with its maintenance code (--code) finishes it.\n"},
    Both("\n"),
    {"Exit status:\n",
     "Exit status (%ERRORLEVEL% in Command Prompt, $LASTEXITCODE in PowerShell):\n"},
};

// The pieces run on into one another. The flash.ini paragraph is split in three: a shared start
// ending in "comment). ", then where the file is read (Windows adds the folder of flash), then a
// shared end starting with a blank. Linux alone lists the ports folder, and the two platforms name
// different log paths above the shared log description. The examples end in a sh loop for Linux
// and in cmd and PowerShell loops for Windows.
constexpr Words kTail[] = {
    {"  The window always ends with 0.\n", ""},
    Both("\n"
         "Files:\n"
         "  VORN7QC_V*.hex, VORN7Q2_V*.hex, VORN7Q1_V*.hex\n"
         "      firmware files in the current folder for the VORN7Q_2C, VORN7Q_2 and VORN7Q_1;\n"
         "      the four characters after the V are the version, and the highest one is\n"
         "      chosen (letter case of the names aside).\n"
         "  flash.ini\n"
         "      the maintenance codes, one Key=Code line each, keys Code_VORN7Q_2C,\n"
         "      Code_VORN7Q_2, Code_VORN7Q_1, Code_Unknown and Code_Exit (keys in any case,\n"
         "      ';' or '#' start a comment). "),
    {"Read from the current folder.",
     "Read from the current folder, or else from the\n"
     "      folder of flash."},
    Both(" A missing file or key keeps the code built into the\n"
         "      program. A line Verify=0 turns the read-back of the written pages off, in the\n"
         "      window and on the command line; any other value leaves it on.\n"),
    {"  $XDG_CONFIG_HOME/vorn7q/ports/COMn (default ~/.config/vorn7q/ports/COMn)\n"
     "      the ports folder: a link per port to its device, e.g. a /dev/serial/by-id\n"
     "      name, so a USB adapter keeps its number.\n"
     "  $XDG_STATE_HOME/vorn7q/updates.csv (default ~/.local/state/vorn7q/updates.csv)\n",
     "  %LOCALAPPDATA%\\vorn7q\\updates.csv\n"},
    Both("      the update log: one CSV row per update, from the window and from the command\n"
         "      line: start time, port, how the model was found (identify, signature, code),\n"
         "      model, device id, processor, firmware file and version, pages written,\n"
         "      verification on/off and pages rewritten, the ending (the title of the box\n"
         "      that ended it, \"Update stopped ...\" or \"Programming Completed\"), seconds,\n"
         "      the start word read from page 0. Every run asked to update a port gets a\n"
         "      row, also one whose port did not open or whose file was missing.\n"),
    {"", "      Excel opens it.\n"},
    Both("\n"),
    {"Examples:\n", "Examples (Command Prompt; in PowerShell write .\\flash):\n"},
    Both("  flash --port 5\n"
         "      update the unit on COM5 with the newest firmware file in this folder\n"
         "  flash --port 5 --file VORN7QC_V0200.hex --quiet\n"
         "      write that file, printing only errors and the final line\n"
         "  flash --port 5 --code WAXEN\n"
         "      a VORN7Q_2C that was left in its boot loader by an interrupted update\n"
         "  flash --port 5 --code WAXEN --start-word 040200\n"
         "      the same, when the run ended \"Invalid Start Word\" and a good VORN7Q_2C\n"
         "      showed \"Start word 04 02 00 kept\"\n"),
    {"  for n in 5 6 7 8; do flash --port $n > unit-COM$n.log 2>&1 || echo \"COM$n failed\"; "
     "done\n"
     "      update four units in a row, one log each\n",
     "  for /L %n in (5,1,8) do @flash --port %n > unit-COM%n.log 2>&1 || echo COM%n failed\n"
     "      update the units on COM5 to COM8 in a row, one log each (in a .cmd file\n"
     "      write %%n for %n)\n"
     "  foreach ($n in 5..8) { .\\flash --port $n *> \"unit-COM$n.log\"; if ($LASTEXITCODE) "
     "{ \"COM$n failed\" } }\n"
     "      the same in PowerShell\n"},
};

}  // namespace

// A view of the same constant array that FlashHelp formats, so a check against it sees the rows
// --help prints. The array is static, so the span stays valid for the whole run.
std::span<const HelpOption> FlashOptionTable() { return kOptions; }
// Likewise a view of kExits, the rows ExitLines prints under the "Exit status" heading.
std::span<const ExitRow> FlashExitTable() { return kExits; }

// Builds the help in five parts, each in the wording of `platform`, which defaults to
// kThisPlatform: head, option lines, stop text, exit lines, tail.
std::string FlashHelp(Platform platform) {
  // The order matters. kHead ends with "Options:\n" and kStops ends with the "Exit status"
  // heading, so each formatted table lands under its heading. The two column constants set where
  // the table descriptions start.
  return Joined(kHead, platform) + OptionLines(kOptions, platform, kOptionColumn) +
         Joined(kStops, platform) + ExitLines(kExits, platform, kExitColumn) +
         Joined(kTail, platform);
}

}  // namespace vorn::updater
