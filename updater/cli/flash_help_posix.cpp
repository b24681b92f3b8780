// flash --help on Linux: its ports, signals, folders and shell.
#include "serial/port_naming.h"
#include "updater/cli/flash_cli.h"

namespace vorn::updater {

// Gives the Linux help as one fixed text rather than from the tables in flash_help.cpp. Only the
// --port continuation lines are computed, by PortNamesHelp, with 16 blanks as their indent, the
// same column where every other option description here starts. Because the wording is kept by
// hand, a change to kOptions, kExits or the Words arrays does not reach this text. Each line must
// be edited here too, with the same 16- and 6-character columns kept.
std::string FlashHelp() {
  // Raw string literals, so quotes such as "Invalid file" and the shell's $n and 2>&1 print as
  // typed. Every line already carries its own indent and newline. The first literal stops after
  // the --port line so that PortNamesHelp's lines come between --port and --file. The second
  // literal starts with two blanks to begin the --file line at the option indent. Long options
  // (--start-word XXXXXX, --force-start-word, --read-start-word) stand alone, with their text
  // below at 16 blanks. The exit rows use a 6-character column ("  0   ").
  return R"(Usage: flash [--port N] [--file FILE] [--code CODE] [--yes] [--no-verify] [--quiet]
             [--start-word XXXXXX [--force-start-word]]
  or:  flash [--port N] [--code CODE] --read-start-word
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
                good unit of the same model shows. A unit whose start word reads as a
                good jump other than XXXXXX is refused (exit 2), nothing written.
  --force-start-word
                with --start-word: replace even a start word that reads as a good
                jump.
  --read-start-word
                read the unit's start word and print it with the --start-word
                that writes it; nothing is written. A unit found in its application
                is reset back into it; one found in its boot loader stays there. Run
                it on a good unit of the same model to mend one whose start word was
                damaged.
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
  2   wrong arguments, or a --start-word other than the good jump the unit holds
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
      that ended it, "Update stopped ..." or "Programming Completed"), seconds, the start word read from page 0.
      Every run asked to update a port gets a row, also one whose port did not
      open or whose file was missing.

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

}  // namespace vorn::updater
