// flash.exe --help on Windows: its COM ports, console, folders and command prompts.
#include "updater/cli/flash_cli.h"

namespace vorn::updater {

// Returns the whole --help text as one string that ends in a newline. Nothing in it is computed,
// so every fact it states must be kept in step with the code by hand. Several facts match shown
// code. flash.ini is looked for first in the current folder and then beside the program
// (FlashIniPath). Only a trimmed Verify value of exactly 0 turns verification off
// (ReadVerifySetting). File names match their patterns letter case aside (NameMatches). The
// example code for a VORN7Q_2C is the built-in one from BuiltInCodes, and it fails on a bench
// whose flash.ini replaces that code.
std::string FlashHelp() {
  // A raw string with the delimiter help, so quotes, backslashes as in .\flash.exe and % signs
  // stay literal, and the text may hold anything but the closing sequence. "The highest version"
  // is FirmwareVersion's: the digits, with at most one point, of the four characters after a V in
  // the ninth position, rounded. So VORN7QC_V0200.hex is 200 and VORN7QC_V0110.hex is 110. Among
  // equal versions, ChooseCandidate keeps the first file the folder lists. Besides a missing file
  // or key, an empty Key= value also keeps the built-in code (ReadMaintenanceCodes).
  return R"help(Usage: flash.exe [--port N] [--file FILE] [--code CODE] [--yes] [--no-verify] [--quiet]
             [--start-word XXXXXX [--force-start-word]]
  or:  flash.exe [--port N] [--code CODE] --read-start-word

Update the firmware of a VORN-7Q test set.

With arguments flash.exe runs the update in the console (Command Prompt or
PowerShell), without a window, for production benches and scripts: it detects the
model, brings the unit into its boot loader, writes the firmware file page by page,
writes the configuration and resets the unit. In PowerShell a program in the
current folder starts as .\flash.exe.

Every status line goes to standard output, one per line; in a console window a
progress bar with the percentage and the pages written replaces the page-by-page
lines. A message of the update becomes one line on standard error: its title, a
colon and its text. The maintenance code is never printed.

Options:
  --port N      the serial port COMn, N = 1 to 15 (default 4). Device Manager shows
                the number under "Ports (COM & LPT)", e.g. "USB Serial Port (COM5)";
                a number above 15 can be changed there (Properties, Port Settings,
                Advanced, COM Port Number).
  --file FILE   the firmware file to write (Intel HEX). Without it, the newest file
                for the detected model in the current folder, with no dialog:
                finding none is an error.
  --code CODE   the maintenance code, asked for only when the unit is found already
                in its boot loader; it names the model (see Files). Without it, flash
                asks for the code with the typing hidden when it runs in a console
                window; otherwise a unit in its boot loader is an error.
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

Ctrl+C, Ctrl+Break or closing the console window end an update between two
exchanges with the unit, never inside a page: the last status line says where it
stopped and the port is closed. A second Ctrl+C while it stops ends it at once.
Keep the unit switched on: a unit stopped in the middle stays in its boot loader,
and the next run with its maintenance code (--code) finishes it.

Exit status (%ERRORLEVEL% in Command Prompt, $LASTEXITCODE in PowerShell):
  0   the unit was written: "Programming Completed"
  1   a fatal end: the port does not open, the unit or its processor is not
      identified, no firmware file or a bad one, a file or code for another
      model without --yes, a start word that is not a jump, the connection was
      lost, the unit did not acknowledge every page, a page did not verify, or
      the maintenance code is missing or wrong
  2   wrong arguments, or a --start-word other than the good jump the unit holds
  -1073741510 (0xC000013A)
      stopped by Ctrl+C, Ctrl+Break or the console window closing

Files:
  VORN7QC_V*.hex, VORN7Q2_V*.hex, VORN7Q1_V*.hex
      firmware files in the current folder for the VORN7Q_2C, VORN7Q_2 and VORN7Q_1;
      the four characters after the V are the version, and the highest one is
      chosen (letter case of the names aside).
  flash.ini
      the maintenance codes, one Key=Code line each, keys Code_VORN7Q_2C,
      Code_VORN7Q_2, Code_VORN7Q_1, Code_Unknown and Code_Exit (keys in any case,
      ';' or '#' start a comment). Read from the current folder, or else from the
      folder of flash.exe. A missing file or key keeps the code built into the
      program. A line Verify=0 turns the read-back of the written pages off; any
      other value leaves it on.
  %LOCALAPPDATA%\vorn7q\updates.csv
      the update log: one CSV row per update: start time, port, how the model was
      found (identify, signature, code), model, device id, processor, firmware
      file and version, pages written, verification on/off and pages rewritten,
      the ending (the title of the message that ended it, "Update stopped ..." or
      "Programming Completed"), seconds, the start word read from page 0.
      Every run asked to update a port gets a row, also one whose port did not
      open or whose file was missing. Excel opens it.

Examples (Command Prompt; in PowerShell write .\flash.exe):
  flash.exe --port 5
      update the unit on COM5 with the newest firmware file in this folder
  flash.exe --port 5 --file VORN7QC_V0200.hex --quiet
      write that file, printing only errors and the final line
  flash.exe --port 5 --code WAXEN
      a VORN7Q_2C that was left in its boot loader by an interrupted update
  flash.exe --port 5 --code WAXEN --start-word 040200
      the same, when the run ended "Invalid Start Word" and a good VORN7Q_2C
      showed "Start word 04 02 00 kept"
  for /L %n in (5,1,8) do @flash.exe --port %n > unit-COM%n.log 2>&1 || echo COM%n failed
      update the units on COM5 to COM8 in a row, one log each (in a .cmd file
      write %%n for %n)
  foreach ($n in 5..8) { .\flash.exe --port $n *> "unit-COM$n.log"; if ($LASTEXITCODE) { "COM$n failed" } }
      the same in PowerShell
)help";
}

}  // namespace vorn::updater
