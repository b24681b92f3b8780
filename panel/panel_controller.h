#pragma once
// The control panel's window from its start to its end, once for every face: the start-up
// (the port loop and the exchange), the window's own run, the shutdown exchange, the stop
// signals and the close box at each point of it, and the operator's input held while an
// exchange waits for the unit (PanelEventHandler::Deliver). A face builds its widgets from
// the layout tables, hands the controller its events and does what the controller asks
// through PanelView and PanelFace; nothing else.
//
//   PanelEngine engine(window, clock);
//   PanelController controller(engine, face);     // face: the window's PanelFace
//   return controller.Run();
//
// What a stop signal (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break or the
// console closing) does is one rule: the panel ends as its close box does. The unit and
// the line go back to 9600 baud; the settings file is left as it was, as only Quit writes
// it (docs/FAULTS.md).
//
// Threads: UI thread only.

#include <functional>
#include <string>

#include "panel/event_handler.h"
#include "panel/file_menu.h"
#include "panel/panel_engine.h"
#include "panel/plan_menu.h"
#include "panel/record_menu.h"
#include "serial/port_choice.h"

namespace vorn::panel {

// What a window gives the controller beside PanelView.
class PanelFace {
 public:
  virtual ~PanelFace() = default;
  // Where the window's operator events go (nullptr: nowhere, during the shutdown).
  virtual void SetEvents(PanelEvents* events) = 0;
  // Shown first, centred and in the foreground, and painted once with its placeholders,
  // so that the port dialog can sit at its place over the panel while the unit is set up.
  virtual void ShowWindow() = 0;
  // Timer 1.
  virtual void StartPollTimer(int periodMs) = 0;
  virtual void StopPollTimer() = 0;
  // The window's own run, until PanelView::EndWindow or the close box.
  virtual void RunWindow() = 0;
  // False once the close box has closed the window (it may come during the start-up).
  virtual bool WindowOpen() const = 0;
  // True while the window's own run is the innermost one: no dialog or box stands above
  // it with its caller waiting.
  virtual bool WindowOnTop() const = 0;
  // The port selection dialog, at start-up and for "Comm Port".
  virtual PortDialogEnd ChoosePort(SerialPort& port, PortChoice& choice) = 0;
  // The File menu's dialogs.
  virtual FileDialogs& ScriptDialogs() = 0;
  virtual SaveDialogs& RecordDialogs() = 0;
  // After the shutdown: ends the process by the stop signal that ended the run, where the
  // platform ends programs by signals; returns when none came (or there are none).
  virtual void EndByStopSignal() = 0;
  // Ends the process at once, after a stop signal (through EndByStopSignal first).
  [[noreturn]] virtual void EndProcessNow() = 0;
  // File, "Run Test Plan..."'s dialogs (panel/plan_menu.h); nullptr for a face that draws
  // none, whose item is then greyed.
  virtual PlanWindow* TestPlanWindow() { return nullptr; }
};

class PanelController {
 public:
  PanelController(PanelEngine& engine, PanelFace& face);
  PanelController(const PanelController&) = delete;
  PanelController& operator=(const PanelController&) = delete;

  // The whole run: the window shown, the start-up, `started` (a test opens a dialog from
  // there, as the operator would), the window's run, the shutdown. The exit status (0);
  // a stop signal ends the process by the signal instead (PanelFace::EndByStopSignal).
  int Run(const std::function<void()>& started = {});

  // A stop signal as the face received it, on the UI thread. Held behind an exchange that
  // waits for the unit; then: before the port is open, the end at once; during the
  // start-up exchange, the shutdown once it has ended; with only the window's run going,
  // that run ended and the shutdown after it; with a dialog or box above the window (its
  // caller waiting), the shutdown at once and the end there.
  void OnStopSignal();
  // The close box of a face that hands it on (held as the operator's other input).
  void OnCloseBox();

  PanelEventHandler& Handler() { return handler_; }
  // "Comm Port" and the start-up's port loop: the face's dialog, unless a stop signal
  // has come, which ends the program here instead.
  PortDialogEnd ChoosePort(SerialPort& port, PortChoice& choice);

 private:
  PanelEventHooks Hooks();
  void ShutDown();
  void ShutDownAndEnd();

  PanelEngine& engine_;
  PanelFace& face_;
  PanelEventHandler handler_;
  bool started_ = false;        // the port is open and the start-up exchange has run
  bool running_ = false;        // the window's own run has begun
  bool endAfterStart_ = false;  // a stop signal during the start-up exchange
  bool closeAsked_ = false;     // the close box, handed on
  bool stopAsked_ = false;      // a stop signal has come
};

// Exit status of a run without a window.
inline constexpr int kHeadlessDone = 0;
inline constexpr int kHeadlessFailed = 1;  // no port, no status line, a file not written
// The link was lost during the run (the device gone, the unit silent or restarted) and
// was back at the end: the record has a gap, marked.
inline constexpr int kHeadlessLinkRecovered = 3;

// How a run without a window ended (vornctl with arguments), and what it then says: one
// row each, the exit status and the last line on standard error. A failure of the run
// itself (no status line, a record or capture not written, a plan's verdict) comes first;
// then the link: lost
// during the run and back at the end (the record has a gap between marker rows), or lost
// and not back.
struct HeadlessRunEnd {
  // The status the run came to itself, its reason already said: kHeadlessDone, or a
  // failure (no status line, a file not written, no capture; a test plan's verdict).
  int status = kHeadlessDone;
  bool linkLost = false;  // the link left "answering" after the unit had been heard
  bool linkBack = false;  // the unit answering again at the end
};
struct HeadlessVerdict {
  int exitStatus;
  std::string lastLine;  // "" for none
};
HeadlessVerdict JudgeHeadlessRun(const HeadlessRunEnd& end, const std::string& portName);

}  // namespace vorn::panel
