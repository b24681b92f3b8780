// vornctl --help on Linux: its ports, signals and folders.
#include "panel/cli/headless_run.h"

namespace vorn::panel {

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

}  // namespace vorn::panel
