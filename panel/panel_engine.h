#pragma once
// The control panel's logic as one object: it owns PanelState, PanelSettings, the
// serial port, the command set and the reader thread, and talks to its window only
// through PanelView. The Qt window creates one PanelEngine, calls WindowStart from its
// initialisation, forwards the operator's events to it (and to the handlers built on
// it), and calls Shutdown once its modal run has ended.
//
// Threads: every member is called on the UI thread. The reader thread is internal; it
// reaches the window only through PanelView::PostToUi.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/clock.h"
#include "panel/command_set.h"
#include "panel/link_state.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "panel/reply_reader.h"
#include "serial/port_choice.h"
#include "serial/serial_port.h"

namespace vorn::panel {

// The settings file read at start-up and written by Quit, in the current directory.
inline constexpr const char* kStartupFileName = "VORN_7Q2C.ini";
inline constexpr int kPollPeriodMs = 1000;  // timer 1

struct StartupHooks {
  // The port selection dialog (ui/qt/port_dialog.h's MakeChoosePort in the program).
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
  // the reader thread; RunStartupExchange; the poll timer. False (nothing sent) when the
  // dialog says the program must end.
  bool WindowStart(const StartupHooks& hooks);

  // The start-up exchange, run on a freshly opened port at 9600 baud with the reader
  // running: the one way the unit is brought to the window's settings, at window start,
  // after a reconnect, a power cycle and a port change, and by a face without a window.
  //   1. Only when `unitRate` is not 9600 (the rate the unit was last known to run at):
  //      a lone CR LF and "u?" at that rate; a unit that answers is brought back to 9600
  //      ("u9600", "U") first.
  //   2. ApplySettings at 9600.
  //   3. "u?" at 9600. Unanswered: a lone CR LF and "u?" at 115200 (a unit left there by
  //      a panel that died heard the settings as noise); a unit that answers there is
  //      brought back to 9600 and the settings are applied again.
  //   4. The rest of SetInstrumentBaud 115200 ("u115200", "U"), then "s".
  // A unit that answers at 9600 sees exactly the bytes of a plain start: the settings,
  // "u?", "u115200", "U", "s".
  void RunStartupExchange(int unitRate = kPowerUpBaud);

  // Shutdown after the window has ended (Quit or its close box): the instrument and
  // the port back to 9600 baud while the reader still runs (unless the device is gone),
  // then the reader stopped, then DrainAndClose. Does nothing when WindowStart did not
  // complete; runs once.
  void Shutdown();

  // Timer 1's tick between stopping and restarting the timer: first the link watch
  // (WatchLink); then, while the unit answers, the frequency shift again when the input
  // frequency it reported calls for another count (CommandSet::FollowInputFrequency);
  // then "m?" on nine of ten ticks, none while a capture runs or while the device is
  // gone.
  void OnPollTimer();

  // The link watch, once a tick: a poll that got no status line counts towards silence;
  // a device that is gone closes the port and is tried again by name once a second, and
  // when it opens the start-up exchange runs with the window's current settings; a unit
  // not heard for 5 s is asked "u?" at 9600 (at most once every 5 s), and one that
  // answers there has been switched off and on: the start-up exchange runs again.
  void WatchLink();
  // A status line went to the boxes (posted by the reader while the link is not
  // answering).
  void OnStatusLineSeen();
  const LinkWatch& Link() const { return link_; }
  // Told of every change of the link's state, as it happens (before a recovery's
  // exchange runs): for a face that logs the link's events. The engine itself writes each
  // change that tells something (LinkChangeText) as a marker row into a running record,
  // once the unit has been heard; a change of port by "Comm Port" is none.
  using LinkMovedFn = std::function<void(LinkState before, LinkState after)>;
  void SetLinkMoved(LinkMovedFn linkMoved) { linkMoved_ = std::move(linkMoved); }

  // Puts the whole PanelSettings into the window and the instrument.
  void ApplySettings();
  // Reset button: the defaults, applied.
  void Reset();
  // File, Open File with the chosen name: when it names an existing file, the defaults,
  // then the file, applied. False (nothing changed) otherwise.
  bool OpenScript(const std::string& path);
  // File, Save File with the chosen name ("" when cancelled: nothing happens). A file
  // that is read-only is left as it is and the status bar says so.
  void SaveScript(const std::string& path);
  // Quit button: writes the start-up file from the window, then ends the window. A file
  // that could not be written (read-only, or the write failed) is left as it is, and the
  // operator is asked (OK/Cancel, default Cancel) whether to end all the same: Cancel
  // keeps the window open.
  void Quit();
  // "Comm Port": the closing exchange when the open port's unit answered, then the menu
  // loop (the dialog closes the current port and shows all fifteen). The port it opens
  // gets the start-up exchange with the window's settings: the unit behind it may hold
  // anything. A port that does not open keeps the dialog open with the reason (a dialog
  // that closes on OK comes back, the reason in the status bar); CANCEL reopens the port
  // that worked and runs its start-up again. `Commport` takes only a port that opened.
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
  // The window's settings (what Quit would save) applied by the start-up exchange.
  void RecoverWithWindowSettings(int unitRate);
  // A lone CR LF and "u?" at `rate`; true when the unit answers with that rate (the port
  // stays there), else the port goes back to `fallback` with a lone CR LF there, which
  // ends whatever the unit's command buffer gathered of the bytes at the other rate.
  bool UnitAnswersAt(int rate, int fallback);
  // Moves the link watch on; when its state changed, shows the status bar's link part and,
  // when `marked`, writes the change as a marker row into a running record.
  void MoveLinkOn(LinkEvent event, bool marked = true);
  void MarkRecord(LinkState before, LinkState after);
  void ShowLink();
  void StatusLineHook();
  // The closing exchange on the open port when its unit answered on this opening (its
  // start-up's rate query or a status line), as Shutdown's; true when it was sent.
  bool LeavePort();

  bool started_ = false;
  bool shutDown_ = false;
  LinkWatch link_;
  LinkMovedFn linkMoved_;
  uint64_t statusLinesSeen_ = 0;
  bool pollOutstanding_ = false;  // an "m?" went out at the last tick
  bool choosingPort_ = false;     // the "Comm Port" dialog has the port
  int64_t lastHeardMs_ = 0;       // clock time of the last status line (or of opening)
  // The status bar's link part: the port's name, and wall times (seconds since the epoch)
  // of its opening, of the last status line since (0: none yet), of the hang-up.
  std::string linkPort_;
  int64_t openedWall_ = 0;
  int64_t lastLineWall_ = 0;
  int64_t goneWall_ = 0;
  int64_t lastProbeMs_ = 0;
  // The unit answered the start-up exchange's rate query on this opening.
  bool answeredOnOpening_ = false;
};

}  // namespace vorn::panel
