// vornctl --help on Linux: its ports, signals and folders.
#include "panel/cli/headless_run.h"

namespace vorn::panel {

// Returns the Linux help as one fixed text rather than assembling it from the tables that
// HeadlessHelp(Platform) joins, so an edit to those tables does not reach this text and has to be
// made here as well. Its option descriptions start at column 19 and its exit words at column 6,
// the same columns that kOptionColumn and kExitColumn set. It has no test-plan options, no plan
// clauses in its exit statuses and no test-plan section.
std::string HeadlessHelp() {
  // A raw string literal: its quotes and $ signs need no escaping and its line breaks are kept as
  // written. The text starts right after the opening delimiter, so there is no leading newline,
  // and the newline before the closing delimiter ends the last line. Indentation inside it is part
  // of the output, so its lines must not be re-indented along with the code. std::string builds a
  // fresh copy on every call.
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

Ctrl+C (SIGINT), SIGTERM or SIGHUP stop the run at once, from any point of it (the
start-up too): no further command goes out, a wait for the unit ends, and the unit
gets the shutdown exchange, if it answered at all. "vornctl: stopped by SIGINT" goes
to standard error, and vornctl ends by that signal, so a shell reports 130 (SIGINT),
143 (SIGTERM) or 129 (SIGHUP) and a script's loop stops too. SIGINT and SIGTERM stop
it also when it was started with them ignored (vornctl ... & in a script, then
kill -INT $!); SIGHUP ignored (nohup) stays ignored. A second signal while it stops
ends it at once.

Every status line the unit answers the poll with becomes a CSV row: its local time
(ISO 8601 with milliseconds and UTC offset) and its eight fields as received:
  time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,
  echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv
The rows go to the --record file, or else to standard output (the header first),
each one written whole and flushed, so a run that ends abruptly loses at most the
row being written. A row that cannot be written whole (a full disk) ends the run,
and the part of it that reached the file is cut off again: the file ends with its
last whole row.

Once the unit has answered, each change of the link is a line on standard error
with the local time, and a marker row in the record: the time, then the event after
a "#" in the second column, the other columns empty. The events:
  12:54:19 COM15 disconnected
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
                   Ctrl+C (SIGINT), SIGTERM or SIGHUP
  --quiet          no rows on standard output (a --record file still gets them)
  --help           this text; no window
  --version        the version

Exit status:
  0   done
  1   the port does not open, no status line came within 5 s of the poll's start,
      the capture got no answer ("the unit on COM4 did not answer") or found no
      pulse ("reported no pulse"), a row or the capture could not be written, or the
      link was lost (device gone, unit silent) and was not back at the end
  2   wrong arguments, or a --load file that does not exist
  3   the link was lost during the run and came back (the unit answers again at
      the end): the record has a gap, between its marker rows
  a signal: stopped by SIGINT, SIGTERM or SIGHUP (a shell reports 128 + N)
Errors go to standard error, one line each. A capture longer than the panel keeps
is saved as its first 2,500 cycles, with "capture cut to 2,500 of N cycles" there.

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
      set the unit up from a script, keep one capture and one row, and end
  vornctl --port 4 --record soak.csv --quiet & ... kill -INT $!; wait $!
      a soak run in the background of a script, stopped when the script is done
      (wait reports 130)

Without a unit: vorn7q-sim --port 4 stands in for one on port 4.
)");
}

}  // namespace vorn::panel
