// vornctl.exe --help on Windows: its COM ports, console and folders.
#include "panel/cli/headless_run.h"

namespace vorn::panel {

// Returns the Windows wording of --help, which RunHeadlessCommandLine writes with fputs rather
// than printf, so the %ERRORLEVEL% in the text is printed as written. The figures in the text are
// the code's own and must change with it. The 5 s wait for the first status line is
// kFirstStatusLineWaitMs (5000). The range 1 to 15 is what the --port reader accepts. Exit status
// 2 for a --load file that does not exist is RunHeadless's is_regular_file check returning
// kHeadlessWrongArguments. A left-out --port leaves options.port empty, which means the start-up
// file's port.
std::string HeadlessHelp() {
  // The help delimiter of the raw literal is needed, because the text holds (COM5)" and its )"
  // would end a plain R"( literal. Being raw, the literal keeps the quotes, the backslash of
  // .\vornctl.exe and the line breaks as typed, so each source line is one output line, the last
  // one ending in a newline too. The claim that --seconds 0 is one poll follows from RunHeadless's
  // loop: pollEnd equals pollStart, so the loop ends as soon as a status line has come. By the
  // stated capture formula, a period of 160 ticks gives 40000 / 160 = 250.00 kHz.
  return std::string(
      R"help(Usage: vornctl.exe [--port N] [--load FILE] [--record FILE] [--capture FILE] [--seconds S] [--quiet]

The VORN-7Q control panel. It sets the echoes the test set simulates for the depth
sounder under test (bottom and fish depth and reply level, fish-echo pulse pattern,
frequency shift, period stretch), shows the sounder's pulse the test set measures
once a second (frequency, width, period, volts peak-to-peak), captures a transmitted
pulse cycle by cycle, and saves and loads the settings as text files.

With arguments vornctl.exe runs in the console (Command Prompt or PowerShell),
without a window, for automated benches and scripts: the window's start-up (the
settings of VORN_7Q2C.ini, the change to 115200 baud, "s"), then the settings script
of --load, one capture for --capture, then the status poll once a second, and at the
end the window's shutdown exchange (the unit back to 9600 baud). It reads
VORN_7Q2C.ini and never writes it. In PowerShell a program in the current folder
starts as .\vornctl.exe.

Every status line the unit answers the poll with becomes a CSV row: its local time
(ISO 8601 with milliseconds and UTC offset) and its eight fields as received:
  time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,
  echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv
The rows go to the --record file, or else to standard output (the header first),
each one written whole and flushed, so a run that ends abruptly loses at most the
row being written. Excel opens the file. A row that cannot be written whole (a full
disk) ends the run, and the part of it that reached the file is cut off again.

Once the unit has answered, each change of the link is a line on standard error
with the local time, and a marker row in the record: the time, then the event after
a "#" in the second column, the other columns empty. The events:
  12:54:19 COM15 disconnected          (the adapter was pulled)
  12:54:31 COM15 back                  the device is there again; the start-up
                                       exchange brings the unit to the settings
  12:56:02 COM15 no reply from the unit      3 polls without a status line
  12:56:04 COM15 unit restarted        switched off and on; it gets the settings
  12:58:10 COM15 unit answers again    (after no reply, without a restart)
and the marker row of the first:
  2026-12-13T12:54:19.250+01:00,#disconnected,,,,,,,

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
  --seconds S      how long to poll, and in any case until the first status line
                   came (5 s at most); 0: one poll, then the end. Default: until
                   Ctrl+C, Ctrl+Break or the console window closes, which stop the
                   run at once; the unit still gets the shutdown exchange if it
                   answered
  --quiet          no rows on standard output (a --record file still gets them)
  --help           this text
  --version        the version

Exit status (%ERRORLEVEL% in Command Prompt, $LASTEXITCODE in PowerShell):
  0   done
  1   the port does not open, no status line came within 5 s of the poll's start,
      the capture got no answer ("the unit on COM4 did not answer") or found no
      pulse ("reported no pulse"), a row or the capture could not be written, or the
      link was lost (adapter pulled, unit silent) and was not back at the end
  2   wrong arguments, or a --load file that does not exist
  3   the link was lost during the run and came back (the unit answers again at
      the end): the record has a gap, between its marker rows
  -1073741510   stopped by Ctrl+C, Ctrl+Break or closing the console
Errors go to standard error, one line each. A capture longer than the panel keeps
is saved as its first 2,500 cycles, with "capture cut to 2,500 of N cycles" there.

Files:
  VORN_7Q2C.ini   the settings, read at start and saved on Quit (by the window only)
  *.scp           settings scripts, saved and opened through the File menu
Both are kept in the current folder, as plain text that Notepad opens: four comment
lines, then one "Key = Value" line per setting (Commport = 4, Freq_Shift,
Width_Stretch, Bottom_Depth, Fish_Echo, Fish_Depth, Fish_Reply_Level,
Bottom_Reply_Level, Depth_Units = cf, cF or cm, LastFileLoaded, LastFileSaved).

Ports: COM1 to COM15, as Device Manager lists them under "Ports (COM & LPT)", e.g.
"USB Serial Port (COM5)". A USB adapter with a number above 15 gets one of 1 to 15
in Device Manager: Properties, Port Settings, Advanced, COM Port Number. A port that
another program holds open (a terminal, flash.exe) does not open.

Examples (Command Prompt; in PowerShell write .\vornctl.exe):
  vornctl.exe --port 4 --seconds 60 > run.csv
      a minute of measurements from the unit on COM4
  vornctl.exe --port 4 --load deep.scp --record run.csv --capture pulse.csv --seconds 0
      set the unit up from a script, keep one capture, and end
)help");
}

}  // namespace vorn::panel
