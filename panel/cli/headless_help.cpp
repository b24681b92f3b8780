// vornctl --help, in the words of each platform: on Linux its ports folder, signals and
// shell, on Windows its COM ports in Device Manager, the console and the two command
// prompts. What both say is written once.
#include <array>

#include "base/help_text.h"
#include "panel/cli/headless_run.h"

namespace vorn::panel {

namespace {

// Column where each option's description starts: "  --port N" takes ten characters and its words
// begin nine spaces later, at 19, and a description's further lines are indented to the same
// column; "  --capture FILE" (16 characters) is padded with three spaces.
constexpr size_t kOptionColumn = 19;
// Column where an exit row's words start: "  0   done" is two spaces, the one-character status and
// three spaces, six in all, and the words' further lines are indented to it.
constexpr size_t kExitColumn = 6;

// Every option in the order the help lists them, with its placeholder and its words; the entries
// marked OptionKind::Value are exactly those with a placeholder, and "-h" is a second name for
// --help. A two-text entry holds the Linux words first and the Windows words second, going by what
// they say, while Both gives one text to both; of the options only --seconds differs by platform,
// naming signals on one and console events on the other.
constexpr HelpOption kOptions[] = {
    {{"--port", OptionKind::Value},
     "N",
     Both("the serial port COMn, N = 1 to 15 (default: the Commport of\n"
          "VORN_7Q2C.ini, 15 without it)")},
    {{"--load", OptionKind::Value},
     "FILE",
     Both("a settings script (*.scp) applied after the start-up settings,\n"
          "as File, Open File does")},
    {{"--record", OptionKind::Value},
     "FILE",
     Both("append the rows to FILE (made when missing; the header is written\n"
          "once, not again when FILE already starts with it)")},
    {{"--capture", OptionKind::Value},
     "FILE",
     Both("one pulse capture after the start-up, written to FILE as CSV:\n"
          "cycle,period_ticks,frequency_khz (frequency = 40000 / period, in\n"
          "kHz with two decimals)")},
    {{"--seconds", OptionKind::Value},
     "S",
     {"how long to poll, and in any case until the first status line\n"
      "came (5 s at most); 0: one poll, then the end. Default: until\n"
      "Ctrl+C (SIGINT), SIGTERM or SIGHUP",
      "how long to poll, and in any case until the first status line\n"
      "came (5 s at most); 0: one poll, then the end. Default: until\n"
      "Ctrl+C, Ctrl+Break or the console window closes"}},
    {{"--quiet"}, "", Both("no rows on standard output (a --record file still gets them)")},
    {{"--plan", OptionKind::Value},
     "FILE",
     Both("run the test plan FILE (*.vtp) instead of the poll: one result line\n"
          "per check and question on standard output, then the verdict")},
    {{"--report", OptionKind::Value},
     "FILE",
     Both("with --plan: the report as CSV in FILE and as an HTML page beside it\n"
          "(FILE's .csv replaced by .html)")},
    {{"--sounder", OptionKind::Value},
     "ID",
     Both("with --plan: the sounder's ID (serial number) for the report")},
    {{"--help", OptionKind::Ends, "-h"}, "", Both("this text; no window")},
    {{"--version", OptionKind::Ends}, "", Both("the version")},
};

// Exit statuses in the order shown, each row a status and its meaning, Linux text before Windows
// text. Status 1 differs only in how a lost device is named ("device gone" against "adapter
// pulled"). The last row has no number on Linux, while on Windows it is -1073741510, the signed
// 32-bit form of the 0xC000013A its own words name.
constexpr ExitRow kExits[] = {
    {Both("0"), Both("done; with --plan: every check passed and every answer was yes")},
    {Both("1"),
     {"the port does not open, no status line came within 5 s of the poll's start,\n"
      "the capture got no answer (\"the unit on COM4 did not answer\") or found no\n"
      "pulse (\"reported no pulse\"), a row or the capture could not be written, or the\n"
      "link was lost (device gone, unit silent) and was not back at the end; with\n"
      "--plan: a check failed, an answer was no, the unit was lost, or the report\n"
      "could not be written",
      "the port does not open, no status line came within 5 s of the poll's start,\n"
      "the capture got no answer (\"the unit on COM4 did not answer\") or found no\n"
      "pulse (\"reported no pulse\"), a row or the capture could not be written, or the\n"
      "link was lost (adapter pulled, unit silent) and was not back at the end; with\n"
      "--plan: a check failed, an answer was no, the unit was lost, or the report\n"
      "could not be written"}},
    {Both("2"), Both("wrong arguments, a --load file that does not exist, or a test plan\n"
                     "refused (its file and line named)")},
    {Both("3"), Both("the link was lost during the run and came back (the unit answers again at\n"
                     "the end): the record has a gap, between its marker rows; with --plan:\n"
                     "every check passed but a question could not be asked (no terminal)")},
    {{"a signal", "-1073741510"},
     {"stopped by SIGINT, SIGTERM or SIGHUP (a shell reports 128 + N)",
      "stopped by Ctrl+C, Ctrl+Break or closing the console (0xC000013A); the unit\n"
      "is put back to 9600 baud first when it had answered"}},
};

// Everything before the option list, ending with "Options:" so that the option lines follow it
// directly. The second "or:" usage line is Linux only and the note on starting .\vornctl in
// PowerShell is Windows only, an empty text standing for the other platform's nothing. The stop
// paragraph describes signals and shell statuses on Linux and console events on Windows; the
// link-event lines align their explanations at column 39, the longer "no reply" line excepted.
constexpr Words kHead[] = {
    Both("Usage: vornctl [--port N] [--load FILE] [--record FILE] [--capture FILE] [--seconds S] "
         "[--quiet]\n"
         "  or:  vornctl [--port N] --plan FILE [--report FILE.csv] [--sounder ID]\n"),
    {"  or:  vornctl\n", ""},
    Both("\n"
         "The VORN-7Q control panel. It sets the echoes the test set simulates for the depth\n"
         "sounder under test (bottom and fish depth and reply level, fish-echo pulse pattern,\n"
         "frequency shift, period stretch), shows the sounder's pulse the test set measures\n"
         "once a second (frequency, width, period, volts peak-to-peak), captures a transmitted\n"
         "pulse cycle by cycle and plots it, and saves and loads the settings as text files.\n"
         "\n"),
    {"Without arguments vornctl opens its window. With arguments it runs without a window\n"
     "and without a display, for automated benches and scripts:\n",
     "Without arguments vornctl opens its window. With arguments it runs in the console\n"
     "(Command Prompt or PowerShell), without a window, for automated benches and scripts:\n"},
    Both("the window's start-up (the settings of VORN_7Q2C.ini, the change to 115200 baud,\n"
         "\"s\"), then the settings script of --load, one capture for --capture, then the\n"
         "status poll once a second, and at the end the window's shutdown exchange (the unit\n"
         "back to 9600 baud). It reads VORN_7Q2C.ini and never writes it.\n"),
    {"", "In PowerShell a program in the current folder starts as .\\vornctl.\n"},
    Both("\n"),
    {"Ctrl+C (SIGINT), SIGTERM or SIGHUP stop the run at once, from any point of it (the\n"
     "start-up too): no further command goes out, a wait for the unit ends, and the unit\n"
     "gets the shutdown exchange, if it answered at all. \"vornctl: stopped by SIGINT\" goes\n"
     "to standard error, and vornctl ends by that signal, so a shell reports 130 (SIGINT),\n"
     "143 (SIGTERM) or 129 (SIGHUP) and a script's loop stops too. SIGINT and SIGTERM stop\n"
     "it also when it was started with them ignored (vornctl ... & in a script, then\n"
     "kill -INT $!); SIGHUP ignored (nohup) stays ignored. A second signal while it stops\n"
     "ends it at once.\n",
     "Ctrl+C, Ctrl+Break or closing the console window stop the run at once, from any point\n"
     "of it (the start-up too): no further command goes out, a wait for the unit ends, and\n"
     "the unit gets the shutdown exchange, if it answered at all. \"vornctl: stopped by\n"
     "Ctrl+C\" goes to the console, and vornctl ends as a console program stopped by\n"
     "Ctrl+C does, so a calling script stops too.\n"},
    Both("\n"
         "Every status line the unit answers the poll with becomes a CSV row: its local time\n"
         "(ISO 8601 with milliseconds and UTC offset) and its eight fields as received:\n"
         "  time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,\n"
         "  echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv\n"
         "The rows go to the --record file, or else to standard output (the header first),\n"
         "each one written whole and flushed, so a run that ends abruptly loses at most the\n"
         "row being written. A row that cannot be written whole (a full disk) ends the run,\n"
         "and the part of it that reached the file is cut off again: the file ends with its\n"
         "last whole row.\n"),
    {"", "Excel opens the file.\n"},
    Both("\n"
         "Once the unit has answered, each change of the link is a line on standard error\n"
         "with the local time, and a marker row in the record: the time, then the event after\n"
         "a \"#\" in the second column, the other columns empty. The events:\n"),
    {"  12:54:19 COM15 disconnected\n",
     "  12:54:19 COM15 disconnected          (the adapter was pulled)\n"},
    Both("  12:54:31 COM15 back                  the device is there again; the start-up\n"
         "                                       exchange brings the unit to the settings\n"
         "  12:56:02 COM15 no reply from the unit      3 polls without a status line\n"
         "  12:56:04 COM15 unit restarted        switched off and on; it gets the settings\n"
         "  12:58:10 COM15 unit answers again    (after no reply, without a restart)\n"
         "and the marker row of the first:\n"
         "  2026-12-13T12:54:19.250+01:00,#disconnected,,,,,,,\n"
         "\n"
         "Options:\n"),
};

// The blank line and the heading between the option and exit lists; the Windows heading also tells
// where each command prompt keeps the status.
constexpr Words kExitHead[] = {
    Both("\n"),
    {"Exit status:\n",
     "Exit status (%ERRORLEVEL% in Command Prompt, $LASTEXITCODE in PowerShell):\n"},
};

// Everything after the exit list, opening straight on "Errors go to" without a blank line. On
// Windows the files paragraph also spells out the settings file's layout and its keys, the ports
// paragraph is a different text (a ports folder and device defaults on Linux, Device Manager on
// Windows), and the background soak example with its closing simulator note is Linux only.
constexpr Words kTail[] = {
    Both("Errors go to standard error, one line each. A capture longer than the panel keeps\n"
         "is saved as its first 2,500 cycles, with \"capture cut to 2,500 of N cycles\" there.\n"
         "\n"
         "In the window, File, Record Measurements... keeps the same rows in a CSV file until\n"
         "the item is unticked (a write error stops it and the status bar says why); File, "
         "Save\n"
         "Capture... and Save Capture Picture... keep the last capture as CSV and as PNG. Alt\n"
         "with the underlined letter, or F10, reaches the menus from the keyboard.\n"
         "\n"
         "Files:\n"
         "  VORN_7Q2C.ini   the settings, read at start and saved on Quit (by the window only)\n"
         "  *.scp           settings scripts, saved and opened through the File menu\n"),
    {"Both are kept in the current folder. Started from the desktop menu the panel runs\n"
     "in ~/VORN-7Q, made on first start; started from a shell it uses the shell's folder.\n",
     "Both are kept in the current folder, as plain text that Notepad opens: four comment\n"
     "lines, then one \"Key = Value\" line per setting (Commport = 4, Freq_Shift,\n"
     "Width_Stretch, Bottom_Depth, Fish_Echo, Fish_Depth, Fish_Reply_Level,\n"
     "Bottom_Reply_Level, Depth_Units = cf, cF or cm, LastFileLoaded, LastFileSaved).\n"
     "Started from the Start menu the panel runs in Documents\\VORN-7Q; started from a\n"
     "console it uses the console's current folder.\n"},
    Both("\n"),
    {"Ports: COM1 to COM15, chosen at start and through \"Comm Port\". Port n is the\n"
     "entry COMn of the ports folder when that folder exists, and nothing else:\n"
     "  $XDG_CONFIG_HOME/vorn7q/ports (default ~/.config/vorn7q/ports)\n"
     "A symbolic link there to a /dev/serial/by-id name gives a USB adapter a fixed\n"
     "number. Without the folder COM1-COM4 are /dev/ttyS0-3, COM5-COM10 /dev/ttyUSB0-5\n"
     "and COM11-COM15 /dev/ttyACM0-4. Opening a serial device needs membership of the\n"
     "dialout group.\n",
     "Ports: COM1 to COM15, as Device Manager lists them under \"Ports (COM & LPT)\", e.g.\n"
     "\"USB Serial Port (COM5)\". A USB adapter with a number above 15 gets one of 1 to 15\n"
     "in Device Manager: Properties, Port Settings, Advanced, COM Port Number. A port that\n"
     "another program holds open (a terminal, flash) does not open.\n"},
    Both("\n"
         "Test plans (*.vtp): a sounder check as steps, in the key style of the settings\n"
         "scripts. Title = ... first; then each step begins with [Step N] and names the\n"
         "settings it changes (Bottom_Depth = 30.0, Fish_Echo = 1 , 3 , 2, any key of a\n"
         "script but Commport and the file names), Settle_Seconds (default 3),\n"
         "Measure_Seconds (default 3), checks Check_Frequency (kHz), Check_Width (us),\n"
         "Check_Period (ms), Check_Volts (V p-p) = low , high, and Ask = a yes/no question.\n"
         "A step sends only the settings it names, waits, polls once a second and judges\n"
         "each check on the median of the lines measured; questions are asked at the\n"
         "terminal (y/n) and, without one, recorded as not asked. A plan with an unknown\n"
         "key, a value out of range or a missing or upside-down limit is refused before\n"
         "anything is sent. Result lines:\n"
         "  step 1  Frequency  50.02 kHz  49.0-51.0  PASS\n"
         "  step 1  Ask  Does the sounder show 30 ft?  yes  PASS\n"
         "  verdict  PASSED\n"
         "A stop ends the plan between steps; the report holds the steps done.\n"),
    Both("\n"),
    {"Examples:\n", "Examples (Command Prompt; in PowerShell write .\\vornctl):\n"},
    Both("  vornctl --port 4 --seconds 60 > run.csv\n"
         "      a minute of measurements from the unit on COM4\n"
         "  vornctl --port 4 --load deep.scp --record run.csv --capture pulse.csv --seconds 0\n"
         "      set the unit up from a script, keep one capture and one row, and end\n"
         "  vornctl --port 4 --plan bench.vtp --report SN1234.csv --sounder SN1234\n"
         "      check a sounder with a test plan and file its report\n"),
    {"  vornctl --port 4 --record soak.csv --quiet & ... kill -INT $!; wait $!\n"
     "      a soak run in the background of a script, stopped when the script is done\n"
     "      (wait reports 130)\n"
     "\n"
     "Without a unit: vorn7q-sim --port 4 stands in for one on port 4.\n",
     ""},
};

}  // namespace

// The option table as a span over the static array, valid for the program's whole life; callers
// see exactly the entries the help prints.
std::span<const HelpOption> HeadlessOptionTable() { return kOptions; }
// The exit rows as a span over the static array, valid for the program's whole life.
std::span<const ExitRow> HeadlessExitTable() { return kExits; }

// Builds the whole help for one platform by joining, in order, the head, the option lines at
// column 19, the exit heading, the exit rows at column 6 and the tail; each piece picks its
// platform's text, so a row added to a table shows up here without a change to this function.
std::string HeadlessHelp(Platform platform) {
  return Joined(kHead, platform) + OptionLines(kOptions, platform, kOptionColumn) +
         Joined(kExitHead, platform) + ExitLines(kExits, platform, kExitColumn) +
         Joined(kTail, platform);
}

}  // namespace vorn::panel
