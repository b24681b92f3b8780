#pragma once
// The control panel's logic as one object: it owns PanelState, PanelSettings, the
// serial port, the command set and the reader thread, and talks to its window only
// through PanelView. The Qt window creates one PanelEngine, calls WindowStart from its
// initialisation, forwards the operator's events to it (and to the handlers built on
// it), and calls Shutdown once its modal run has ended.
//
// Threads: every member is called on the UI thread. The reader thread is internal; it
// reaches the window only through PanelView::PostToUi.

#include <functional>
#include <string>

#include "panel/command_set.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "panel/reply_reader.h"
#include "serial/clock.h"
#include "serial/port_choice.h"
#include "serial/serial_port.h"

namespace vorn::panel {

// The settings file read at start-up and written by Quit, in the current directory.
inline constexpr const char* kStartupFileName = "VORN_7Q2C.ini";
constexpr int kPollPeriodMs = 1000;  // timer 1

struct StartupHooks {
  // The port selection dialog (serial/port_dialog.h's MakeChoosePort in the program).
  ChoosePortFn choosePort;
  // Starts the window's poll timer (timer 1, kPollPeriodMs); each tick then calls
  // PanelEngine::OnPollTimer between stopping and restarting the timer.
  std::function<void()> startPollTimer;
  // The port to open instead of the start-up file's (vornctl --port); "" for that one.
  std::string portText{};
};

class PanelEngine {
 public:
  // `clock` takes every pause towards the instrument. `startupFile` is the settings file
  // of start-up and Quit (tests give a private path).
  explicit PanelEngine(PanelView& view, Clock& clock = SystemClock(),
                       std::string startupFile = kStartupFileName);
  // Stops the reader thread and closes the port; the shutdown exchange is Shutdown's.
  ~PanelEngine();
  PanelEngine(const PanelEngine&) = delete;
  PanelEngine& operator=(const PanelEngine&) = delete;

  // Window start, in order: bottomEchoRefresh 5; the start-up settings (the defaults,
  // then the start-up file if present); the port, showing the dialog until a port opens;
  // the reader thread; ApplySettings at 9600 baud; SetInstrumentBaud 115200; the poll
  // timer; "s". False (nothing sent) when the dialog says the program must end.
  bool WindowStart(const StartupHooks& hooks);

  // Shutdown after the window has ended (Quit or its close box): the instrument and
  // the port back to 9600 baud while the reader still runs, then the reader stopped,
  // then DrainAndClose. Does nothing when WindowStart did not complete; runs once.
  void Shutdown();

  // Timer 1's tick between stopping and restarting the timer: "m?" on nine of ten ticks,
  // none while a capture runs.
  void OnPollTimer();

  // Puts the whole PanelSettings into the window and the instrument.
  void ApplySettings();
  // Reset button: the defaults, applied.
  void Reset();
  // File, Open File with the chosen name: when it names an existing file, the defaults,
  // then the file, applied. False (nothing changed) otherwise.
  bool OpenScript(const std::string& path);
  // File, Save File with the chosen name ("" when cancelled: nothing happens).
  void SaveScript(const std::string& path);
  // Quit button: writes the start-up file from the window, then ends the window.
  void Quit();
  // "Comm Port": the menu loop (the dialog closes the current port and shows all
  // fifteen). No baud-rate exchange follows; the new port runs at 9600.
  void ChangePort(const ChoosePortFn& choosePort);

  PanelState& State() { return state_; }
  PanelSettings& Settings() { return settings_; }
  CommandSet& Commands() { return commands_; }
  SerialPort& Port() { return port_; }
  PanelView& View() { return view_; }
  Clock& PauseClock() { return clock_; }
  const std::string& StartupFile() const { return startupFile_; }

 private:
  PanelView& view_;
  Clock& clock_;
  std::string startupFile_;
  PanelState state_;
  PanelSettings settings_;
  SerialPort port_;
  CommandSet commands_;
  ReplyReader reader_;
  bool started_ = false;
  bool shutDown_ = false;
};

}  // namespace vorn::panel
