#pragma once
// Ctrl+C, Ctrl+Break and the closing of the console for a Win32 window: the window is
// sent `message` (PostMessageW), so the program ends on its own GUI thread as Quit ends
// it. The console is the one the program runs in (vornctl.com, flash.com without
// arguments) or the one it was started from (vornctl.exe, flash.exe typed in cmd.exe:
// AttachToParentConsole); a program started from the desktop has none and gets nothing.
//
// The requests themselves are base/stop_signals.h (the first sets the stop flag given, a
// second ends the program at once, the console's closing waits until the program has
// cleaned up); this adds a thread that waits on StopSignals::NotifyEvent and wakes the
// window, as the Qt windows' notifier does on Linux (ui/qt/end_signals.h).
//
//   ConsoleEnd end(window, kEndRequested, &update.stopRequested);
//   ... the window's messages: kEndRequested ends the program ...
//   if (end.Signals().Received() != 0) end.Signals().EndBySignal();
//
// Threads: construct and destroy on the window's thread; one instance per process.

#include <windows.h>

#include <atomic>
#include <thread>

#include "base/stop_signals.h"

namespace vorn::win32 {

class ConsoleEnd {
 public:
  ConsoleEnd(HWND window, UINT message, std::atomic<bool>* stopRequested = nullptr);
  ~ConsoleEnd();
  ConsoleEnd(const ConsoleEnd&) = delete;
  ConsoleEnd& operator=(const ConsoleEnd&) = delete;

  StopSignals& Signals() { return signals_; }

 private:
  StopSignals signals_;
  HANDLE quit_ = nullptr;
  std::thread waiter_;
};

// For the GUI build started from a console: attaches to its parent's console, so the
// console's Ctrl+C and closing reach the window; its output stays where it is. Nothing
// when the program has a console of its own (the .com) or its parent has none.
void AttachToParentConsole();

}  // namespace vorn::win32
