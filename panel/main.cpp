// vornctl: the VORN-7Q control panel. Takes no arguments apart from --help.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "panel/cycle_capture.h"
#include "panel/end_signals.h"
#include "panel/event_handler.h"
#include "panel/file_menu.h"
#include "panel/panel_engine.h"
#include "panel/panel_window.h"
#include "panel/script_file_dialogs.h"
#include "serial/dialog_units.h"
#include "serial/port_dialog.h"
#include "serial/port_naming.h"

namespace {

// Printed before any window exists, so it works without a display; the man page is made from it.
void PrintHelp() {
  std::printf(
      "Usage: vornctl [--help]\n"
      "\n"
      "The VORN-7Q control panel. It sets the echoes the test set simulates for the depth\n"
      "sounder under test (bottom and fish depth and reply level, fish-echo pulse pattern,\n"
      "frequency shift, period stretch), shows the sounder's pulse the test set measures\n"
      "once a second (frequency, width, period, volts peak-to-peak), captures a transmitted\n"
      "pulse cycle by cycle and plots it, and saves and loads the settings as text files.\n"
      "\n"
      "Options:\n"
      "  --help   this text; the program starts no window\n"
      "Qt's own options (such as -platform offscreen) are accepted as well.\n"
      "\n"
      "Files:\n"
      "  VORN_7Q2C.ini   the settings, read at start and saved on Quit\n"
      "  *.scp           settings scripts, saved and opened through the File menu\n"
      "Both are kept in the current folder. Started from the desktop menu the panel runs\n"
      "in ~/VORN-7Q, made on first start; started from a shell it uses the shell's folder.\n"
      "\n"
      "Ports: COM1 to COM15, chosen at start and through \"Comm Port\". Port n is the\n"
      "entry COMn of the ports folder when that folder exists, and nothing else:\n"
      "  %s\n"
      "A symbolic link there to a /dev/serial/by-id name gives a USB adapter a fixed\n"
      "number. Without the folder COM1-COM4 are /dev/ttyS0-3, COM5-COM10 /dev/ttyUSB0-5\n"
      "and COM11-COM15 /dev/ttyACM0-4. Opening a serial device needs membership of the\n"
      "dialout group.\n"
      "\n"
      "Without a unit: vorn7q-sim --port 4 stands in for one on port 4.\n",
      vorn::PortsFolder().c_str());
}

// The engine whose shutdown exchange must still run when the process ends under the
// window's feet: when the X connection breaks, Qt ends the program through exit(), and
// the unit would stay at 115200 baud, deaf to the next start's settings.
vorn::panel::PanelEngine* engineToShutDown = nullptr;

void ShutDownAtExit() {
  if (engineToShutDown != nullptr) engineToShutDown->Shutdown();
}

// Registers the engine for the duration of main; a normal end has shut it down already.
class ShutdownAtExit {
 public:
  explicit ShutdownAtExit(vorn::panel::PanelEngine& engine) {
    engineToShutDown = &engine;
    std::atexit(ShutDownAtExit);
  }
  ~ShutdownAtExit() { engineToShutDown = nullptr; }
  ShutdownAtExit(const ShutdownAtExit&) = delete;
  ShutdownAtExit& operator=(const ShutdownAtExit&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vorn::panel;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("vornctl"));
  vorn::SetUpDialogLook();

  // Declared in this order so that the reader thread (the engine's) has stopped before the
  // window it posts to goes away.
  PanelWindow window;
  PanelEngine engine(window);
  const ShutdownAtExit lostDisplay(engine);
  const vorn::ChoosePortFn choosePort =
      vorn::MakeChoosePort({window.ClientArea(), vorn::kPanelPortDialogOffset, QIcon(), {}});
  const auto startPollTimer = [&window] { window.StartPollTimer(kPollPeriodMs); };
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&window] { window.StopPollTimer(); };
  hooks.startPollTimer = startPollTimer;
  hooks.choosePort = choosePort;
  hooks.captureCycles = [&engine] {
    CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
  };
  hooks.showCycle = [&engine] { ShowChosenCycle(engine.State(), engine.View()); };
  ScriptFileDialogs fileDialogs(&window);
  hooks.openFile = [&] { OpenFile(engine, fileDialogs); };
  hooks.saveFile = [&] { SaveFile(engine, fileDialogs); };
  PanelEventHandler handler(engine, std::move(hooks));
  window.SetEvents(&handler);

  // SIGINT, SIGTERM and SIGHUP end the program as the close box does. With only the
  // window's own run going, that run is ended and the shutdown below follows. Above it a
  // dialog may be open with its caller waiting (a file dialog, the port loop): the
  // shutdown then runs at once and the program ends there. Before the port is open there
  // is nothing to put back.
  bool started = false;
  EndSignals endSignals([&] {
    if (!started) vorn::EndProgramNow(0);
    if (QApplication::activeModalWidget() == &window) {
      window.done(0);
      return;
    }
    window.SetEvents(nullptr);
    engine.Shutdown();
    vorn::EndProgramNow(0);
  });

  // The window's initialisation: shown first, so that the port dialog can sit at its place
  // over the panel, and painted once with its placeholders while the unit is set up.
  window.show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Without a port the dialog has already ended the program.
  if (!engine.WindowStart({choosePort, startPollTimer})) return 0;
  started = true;

  // Quit or the close box end the modal run.
  window.exec();
  window.SetEvents(nullptr);
  engine.Shutdown();
  return 0;
}
