#pragma once
// SIGINT, SIGTERM and SIGHUP end a window: the control panel the way its close box does
// (the unit and the line go back to 9600 baud, the reader stops and the port is drained
// and closed), the updater by its stop rules (updater/updater_controller.h). A second of
// these signals, once the first has been taken, ends the program at once (the signal's
// default action), for a shutdown that hangs on a dead line.
//
//   EndSignals signals([&] { ...end the window... });   // before the event loop runs
//
// The program then ends by the signal (EndBySignal), so that a shell reports 130, 143 or
// 129 as for the command line's run.
//
// The signals themselves are base/stop_signals.h; this adds a window's notifier:
// `onSignal` runs on the UI thread from whichever event loop is running then (the
// window's, or a dialog's above it). A signal that comes while the UI thread is busy (a
// pause, a query's wait) is taken at its next event loop.
//
// `stopRequested`, when given, is set by the first signal in its handler, before any event
// loop runs: a sequence that blocks the UI thread (the updater's run) sees it between two
// exchanges.
//
// SIGINT and SIGTERM are taken also when the program inherited them ignored: a window
// started as a script's background job (`vornctl & ... kill -INT $!`) ends on them, as
// the control panel's command line does and as the Win32 windows take Ctrl+C
// (ui/win32/console_end.h). SIGHUP ignored (nohup) stays ignored.
//
// Threads: construct and destroy on the UI thread; one instance per process.

#include <QObject>
#include <atomic>
#include <functional>

#include "base/stop_signals.h"

class QSocketNotifier;

namespace vorn {

class EndSignals : public QObject {
 public:
  explicit EndSignals(std::function<void()> onSignal, std::atomic<bool>* stopRequested = nullptr);
  ~EndSignals() override;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The first signal taken, 0 while none came; set as it arrives, before `onSignal` runs.
  int Received() const { return signals_.Received(); }
  // After the program has cleaned up: ends it by the signal taken (StopSignals::EndBySignal);
  // returns only when none came.
  void EndBySignal() { signals_.EndBySignal(); }

 private:
  std::function<void()> onSignal_;
  StopSignals signals_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vorn
