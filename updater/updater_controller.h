#pragma once
// Everything the flash window does that is not drawing, once for every face: start-up on
// port "4" with the port dialog until a port opens, the Update button's run with its
// endings and boxes, Quit, the "Comm Port" sequence with CANCEL back to the port that
// worked, the close box, what a stop request does, and the port's release after the
// window. A face (updater/qt/, updater/win32/) builds the widgets from the layout table,
// maps its events to these calls and the calls of UpdaterWindowView to its widgets.
//
//   UpdaterController controller(window, clock);   // window: the face's UpdaterWindowView
//   controller.SetChoosePort(...the face's port dialog...);
//   if (!controller.Start()) return 0;               // before the window shows
//   ...stop requests -> StopRequested(), buttons -> UpdatePressed() / QuitPressed(), the
//   menu -> CommPortChosen(), the close box asks MayClose(); the event loop runs until
//   the face's EndProgram...
//   controller.AfterWindow(stoppedBySignal);
//
// Threads: every call on the window's thread; State().stopRequested may be set from a
// signal handler or another thread.

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "serial/port_choice.h"
#include "serial/serial_port.h"
#include "updater/updater.h"
#include "updater/updater_view.h"

namespace vorn::updater {

class UpdaterController {
 public:
  // `window` and `clock` outlive the controller. Every pause and reply wait of the port
  // and the update goes through `clock`.
  UpdaterController(UpdaterWindowView& window, Clock& clock);
  UpdaterController(const UpdaterController&) = delete;
  UpdaterController& operator=(const UpdaterController&) = delete;

  // The port selection dialog, shown once per call (ui/<face>/port_dialog.h); it ends the
  // program through End().
  void SetChoosePort(ChoosePortFn choosePort) { choosePort_ = std::move(choosePort); }

  // Window initialisation, before the window is shown: opens port "4", showing the port
  // dialog until a port opens, then the two start-up lines. False when the program must
  // end (the dialog has ended it).
  bool Start();

  // The Update button: one update, then the program ends when it completed. Not taken
  // while the window holds input (TakesInput).
  void UpdatePressed();
  // The Quit button: ends the program; not taken while the window holds input.
  void QuitPressed();
  // The "Comm Port" menu command: the dialog in menu mode until a port opens; CANCEL
  // reopens the port that was open before the command, whatever the dialog chose and
  // failed to open on the way.
  void CommPortChosen();
  // The close box: true when the window may close now (not during an update or the
  // "Comm Port" loop).
  bool MayClose() const;
  // A stop request noticed on the window's thread (SIGINT, SIGTERM, SIGHUP; Ctrl+C and
  // the console closing on Windows), after it set State().stopRequested: the box or
  // dialog open above the window is closed; an update or the "Comm Port" loop ends itself
  // at its next boundary; with neither running the program ends with its port closed.
  void StopRequested();
  // Ends the program with `exitCode` (the port dialog's end, a box's OK).
  void End(int exitCode);
  // After the window's event loop: a program stopped by a signal closes its port at
  // once; one closed through the title bar gives the unit's last bytes a second before it
  // releases the port. Quit and the update's endings leave the port as the program ends.
  void AfterWindow(bool stoppedBySignal);

  // True when the operator's buttons and menu are taken: no update and no "Comm Port"
  // loop running (input that a face's clock lets through in their waits is dropped), and
  // the program not ended.
  bool TakesInput() const;
  bool Updating() const { return updating_; }
  // True once the program has been ended (Quit, a fatal step, a completed update, the
  // port dialog, a stop).
  bool Ended() const { return ended_; }

  SerialPort& Port() { return port_; }
  PortChoice& Choice() { return choice_; }
  UpdateRun& State() { return run_; }

 private:
  // The view the update and the port dialog see: the face, with the rules that hold for
  // every face (no box waits for a hand while stopping, the bar's range, the end).
  class Seam final : public UpdaterView {
   public:
    explicit Seam(UpdaterController& c) : c_(c) {}
    void ShowStatus(const std::string& text) override;
    void SetProgressRange(int32_t minimum, int32_t maximum) override;
    void SetProgressPosition(int32_t position) override;
    Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::string OpenFileDialog(const FileDialogRequest& request) override;
    void EndProgram(int exitCode) override;

   private:
    UpdaterController& c_;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
  };
  bool Stopping() const { return run_.stopRequested.load(); }

  UpdaterWindowView& window_;
  Seam seam_;
  PortChoice choice_;
  SerialPort port_;
  UpdateRun run_;
  ChoosePortFn choosePort_;
  bool updating_ = false;
  bool inPortMenu_ = false;
  bool ended_ = false;
};

}  // namespace vorn::updater
