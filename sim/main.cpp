// vorn7q-sim: the simulated VORN-7Q test set on a pseudo-terminal, published as a COM
// port for the control panel and the firmware updater.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_replace.h"
#include "serial/port_naming.h"
#include "sim/arguments.h"
#include "sim/hex_writer.h"
#include "sim/simulator.h"
#include "sim/uart.h"
#include "vorn_version.h"

namespace {

// The printf arguments fill the placeholders in order: default port, ports folder, boot delay, the
// fault list from FaultHelp, and the default port again in the practice example.
void PrintHelp() {
  std::printf(
      "Usage: vorn7q-sim [options]\n"
      "\n"
      "The simulated VORN-7Q test set. It creates a pseudo-terminal, publishes its device\n"
      "as the port COMn of the ports folder, and answers on it as the instrument's\n"
      "application and boot loader do, until Ctrl+C or SIGTERM; then it removes the link.\n"
      "It never replaces a COMn it did not make unless --replace is given; a COMn left by a\n"
      "simulator that did not end, linking to a pseudo-terminal that is gone, it replaces.\n"
      "Start the control panel (vornctl) or the firmware updater (flash) and choose port n.\n"
      "While the ports folder exists the programs see only its entries; a folder made\n"
      "for the run is removed again at the end.\n"
      "\n"
      "Options:\n"
      "  --port N          publish as COMn, N = 1..15 (default %d; the updater starts on 4)\n"
      "  --ports DIR       the ports folder (default %s)\n"
      "  --model M         1, 2 or 2C (default 2C): VORN7Q_1, VORN7Q_2 or VORN7Q_2C\n"
      "  --device-id ID    processor id the boot loader reports, decimal or 0x hex\n"
      "                    (default: 0x0041 for model 1, 0x005F for 2, 0x0063 for 2C)\n"
      "  --memory FILE     program memory and configuration: loaded at start when the file\n"
      "                    exists, saved when the simulator ends (text: @address and 24-bit\n"
      "                    hex words, erased words left out; a config line)\n"
      "  --journal FILE    append one line per command or request received:\n"
      "                    milliseconds since start, mode (app/boot), the unit's rate, text\n"
      "  --quiet           do not print the journal on the terminal\n"
      "  --version         print the version and exit\n"
      "  --wire-speed      bytes travel no faster than the line rate (10 bits a byte),\n"
      "                    both ways, so timings are as on a real line\n"
      "  --pieces N|off    how replies reach the program: by default in pieces of 1 to 16\n"
      "                    bytes up to 1 ms apart, as a UART's FIFO or a USB adapter's\n"
      "                    packets deliver them; N: pieces of N bytes (1..4096); off: one\n"
      "                    write per reply. With --wire-speed the pieces keep the line's pace\n"
      "  --seed N          seed of the piece sizes, gaps and stray-tail delays (default 1),\n"
      "                    so a run can be repeated\n"
      "  --boot-delay MS   the boot loader starts listening MS after the second \"~\"; bytes\n"
      "                    sent before are lost, as to a unit still resetting (default %d)\n"
      "  --status F,W,P,V  the sounder's pulse the unit measures: frequency kHz (< 1000),\n"
      "                    width uS, period mS, volts peak-to-peak (default 50,300,500,120)\n"
      "  --pending ADDR:N  start in the boot loader holding a page write to program address\n"
      "                    ADDR (a multiple of 0x400) cut off after N data bytes (0..1535),\n"
      "                    as an update cut off inside a page leaves it: the bytes that come\n"
      "                    next complete the page. The bytes held are AA BB AA ...; a power\n"
      "                    cycle (fault powercycle) clears it. config:N holds a\n"
      "                    configuration write cut off after N of its 24 group bytes\n"
      "                    (0..23): the next bytes complete its groups\n"
      "  --cycles N        cycles in a pulse capture (\"z?\"), 0..10000 (default 200)\n"
      "  --rate BAUD       the application's rate at start (default 9600); 115200 is a\n"
      "                    unit left there by a control panel that ended without its\n"
      "                    closing exchange\n"
      "  --replace         take over a COMn link that is already there (a technician's\n"
      "                    adapter, another simulator's) and put it back at the end;\n"
      "                    without it the simulator refuses to start\n"
      "  --fault FAULT     a fault for tests and demonstrations; FAULT is NAME or NAME:N,\n"
      "                    several separated by commas or --fault given again:\n"
      "%s"
      "  --write-firmware FILE\n"
      "                    write a small firmware file (Intel HEX) for the --model and end,\n"
      "                    without starting: page 0 with a jump, two pages after the boot\n"
      "                    loader and one configuration word. To practise an update:\n"
      "                      vorn7q-sim --write-firmware practice.hex\n"
      "                      vorn7q-sim &\n"
      "                      flash --port %d --file practice.hex\n"
      "  --help            this text\n"
      "\n"
      "The line: the application starts at 9600 baud; \"u\" and a rate (ended by CR) switch\n"
      "it; two \"~\" restart the unit into its boot loader at 115200 baud, and the boot\n"
      "loader's reset (0x08) returns to the application at 9600. The unit reads the speed\n"
      "the program set on its side of the line: bytes sent at another speed are noise to\n"
      "it (journalled as \"noise N\"; what its UART decodes of them is taken as data: the\n"
      "application's line they join is not understood, and the boot loader adds them to\n"
      "the request it is receiving, a page write's data among them, or takes them as new\n"
      "requests), and what it sends then reaches the program garbled. Bytes lost to the\n"
      "starting boot loader are journalled as \"lost N\"; bytes of a line that are not\n"
      "printable as \\xNN.\n"
      "\n"
      "Application commands (ended by CR LF; LF may be left out, so a terminal works):\n"
      "  m?    status line: input frequency kHz, width uS, period mS, volts p-p, shifted\n"
      "        frequency kHz, stretched width uS, bottom depth, bottom level mV\n"
      "  u?    current rate\n"
      "  U     one line\n"
      "  z?    capture count\n"
      "  z     capture periods in 25 ns ticks\n"
      "  i?    five bytes, \"000\" first only on a 2C\n"
      "  s, space, cf cF cm, dN DN lN LN EN eN e gN wN g0 fpN fnN  settings, no reply\n"
      "\n"
      "Boot loader commands (raw bytes; addresses are 3 bytes, low byte first):\n"
      "  09    device id (8 bytes)\n"
      "  02 a a a  page read (1536 bytes, each word upper byte first)\n"
      "  03 a a a + 1536 bytes  page write (1 ack)\n"
      "  07 + eight 3-byte groups  1 ack each\n"
      "  08    reset\n"
      "\n"
      "Example:  vorn7q-sim --port 4 --model 2 --memory unit2.mem --journal unit2.log\n",
      vorn::sim::kDefaultSimPort, vorn::PortsFolder().c_str(), vorn::sim::kDefaultBootDelayMs,
      vorn::sim::FaultHelp().c_str(), vorn::sim::kDefaultSimPort);
}

// --write-firmware: the practice file for the model, written whole or not at all.
int WriteFirmware(const std::string& file, vorn::sim::Model model) {
  // ReplaceFileWhole's outcome decides the message: kReadOnly has its own text, and any other
  // failure reports strerror(errno), which relies on errno still holding the failed save's error.
  const std::string text = vorn::sim::PracticeFirmware(model);
  const vorn::SaveOutcome saved = vorn::ReplaceFileWhole(file, text);
  if (saved != vorn::SaveOutcome::kSaved) {
    std::fprintf(stderr, "vorn7q-sim: %s not written: %s\n", file.c_str(),
                 saved == vorn::SaveOutcome::kReadOnly ? "it is read-only" : std::strerror(errno));
    return 1;
  }
  // The name a released file of the model has, which the updater's window looks for.
  const char* released = model == vorn::sim::Model::One   ? "VORN7Q1_V0001.hex"
                         : model == vorn::sim::Model::Two ? "VORN7Q2_V0001.hex"
                                                          : "VORN7QC_V0001.hex";
  // The suggested flash command uses kDefaultSimPort, the port a plain run publishes on, not a
  // --port given with --write-firmware.
  std::printf(
      "vorn7q-sim: wrote %s, firmware for a simulated %s; with vorn7q-sim running:\n"
      "  flash --port %d --file %s\n"
      "or, for flash's window to find it in its folder, name it %s\n",
      file.c_str(), vorn::sim::ModelName(model).c_str(), vorn::sim::kDefaultSimPort, file.c_str(),
      released);
  return 0;
}

}  // namespace

// Parse the arguments, then handle help, version or firmware writing, then start, publish and wait
// for an ending signal before stopping.
int main(int argc, char** argv) {
  vorn::sim::SimArguments args;
  std::string why;
  // The arguments after the program name; PortsFolder() is the default that --ports overrides.
  if (!vorn::sim::ParseSimArguments(std::vector<std::string>(argv + 1, argv + argc),
                                    vorn::PortsFolder(), args, why)) {
    std::fprintf(stderr, "%s\n", vorn::WrongArgumentsLine("vorn7q-sim", why).c_str());
    return vorn::kExitWrongArguments;
  }
  // Help, version and --write-firmware return before any signal mask or Simulator exists, so they
  // never create a pseudo-terminal or link.
  if (args.action == vorn::sim::SimArguments::Action::Help) {
    PrintHelp();
    return 0;
  }
  if (args.action == vorn::sim::SimArguments::Action::Version) {
    std::puts(VORN_VERSION_LINE("vorn7q-sim", VORN_SIM_VERSION));
    return 0;
  }
  if (args.action == vorn::sim::SimArguments::Action::WriteFirmware) {
    return WriteFirmware(args.firmwareFile, args.options.model);
  }
  // A reference, so that onJournal below is set in args.options before the Simulator is built from
  // it.
  vorn::sim::Options& options = args.options;
  const int port = args.port;
  const std::string& folder = args.portsFolder;
  const bool quiet = args.quiet;
  const bool replace = args.replace;
  // Without --quiet each journal entry is printed and flushed at once, so output piped elsewhere
  // keeps pace with the line.
  if (!quiet) {
    options.onJournal = [](const vorn::sim::JournalEntry& entry) {
      std::printf("%s\n", vorn::sim::JournalLine(entry).c_str());
      std::fflush(stdout);
    };
  }

  // The device thread must not take the signals: they end the run here.
  sigset_t ending;
  // The mask is set in the main thread before the Simulator starts, so threads created afterwards
  // inherit it and sigtimedwait below receives these signals synchronously; SIGHUP is included so
  // that closing the terminal also ends the run through Stop.
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  vorn::sim::Simulator sim(options);
  // Start fails before anything is published; LastError holds the reason.
  if (!sim.Start()) {
    std::fprintf(stderr, "vorn7q-sim: %s\n", sim.LastError().c_str());
    return 1;
  }
  if (!sim.Publish(folder, port, replace)) {
    std::fprintf(stderr, "vorn7q-sim: cannot publish COM%d: %s\n", port, sim.LastError().c_str());
    return 1;
  }
  // Non-empty only when Publish replaced a COMn link left behind by a simulator that died.
  if (const std::string note = sim.PublishNote(); !note.empty()) {
    std::printf("vorn7q-sim: %s\n", note.c_str());
  }
  // A negative deviceId stands for none given, so the model's default id is shown.
  const int id =
      options.deviceId >= 0 ? options.deviceId : vorn::sim::DefaultDeviceId(options.model);
  std::printf("vorn7q-sim: %s (device id 0x%04X) on %s, port %d (%s)\n",
              vorn::sim::ModelName(options.model).c_str(), id, sim.DevicePath().c_str(), port,
              sim.PublishedLink().c_str());
  // Both kinds of pending write set options.pending; the config flag is tested first to choose the
  // message.
  if (options.pending && options.pending->config) {
    std::printf(
        "vorn7q-sim: boot loader at 115200 baud, holding a configuration write cut off after "
        "%d group bytes; Ctrl+C ends\n",
        options.pending->dataBytes);
  } else if (options.pending) {
    std::printf(
        "vorn7q-sim: boot loader at 115200 baud, holding a page write to 0x%06X cut off after "
        "%d data bytes; Ctrl+C ends\n",
        static_cast<unsigned>(options.pending->programAddress), options.pending->dataBytes);
  } else {
    std::printf("vorn7q-sim: application mode at %d baud; Ctrl+C ends\n", options.startBaud);
  }
  std::fflush(stdout);

  // These remember what has already been printed, so each change of state is reported once.
  bool toldUnplugged = false;
  int toldReplugs = 0;
  int toldPowerCycles = 0;
  while (true) {
    const timespec tick{0, 200'000'000};
    // Waits up to 200 ms for one of the blocked signals; a signal returns its positive number and
    // ends the loop, while a timeout or an interruption returns -1 and falls through to the state
    // checks.
    if (sigtimedwait(&ending, nullptr, &tick) > 0) break;
    // Printed once per unplug; the flag is reset when the replug count changes, so a later unplug
    // is reported again.
    if (sim.Unplugged() && !toldUnplugged) {
      std::printf("vorn7q-sim: line unplugged (fault); Ctrl+C ends\n");
      std::fflush(stdout);
      toldUnplugged = true;
    }
    // Comparing counts rather than a flag means several replugs between two ticks give one line,
    // and none is missed.
    if (sim.Replugs() != toldReplugs) {
      toldReplugs = sim.Replugs();
      toldUnplugged = false;
      std::printf("vorn7q-sim: adapter back (fault): %s on port %d\n", sim.DevicePath().c_str(),
                  port);
      std::fflush(stdout);
    }
    // The same counting for power cycles, which the message shows always return the unit to
    // application mode at 9600 baud.
    if (sim.PowerCycles() != toldPowerCycles) {
      toldPowerCycles = sim.PowerCycles();
      std::printf("vorn7q-sim: switched off and on (fault): application mode at 9600 baud\n");
      std::fflush(stdout);
    }
  }
  // Stop runs only after an ending signal; the closing line depends on --replace alone, not on
  // whether a link was actually borrowed.
  sim.Stop();
  if (replace) {
    std::printf("vorn7q-sim: ended, COM%d given back\n", port);
  } else {
    std::printf("vorn7q-sim: ended, COM%d removed\n", port);
  }
  return 0;
}
