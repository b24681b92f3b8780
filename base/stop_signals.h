#pragma once
// The stop requests of a program from outside: on Linux SIGINT, SIGTERM and SIGHUP, on
// Windows Ctrl+C, Ctrl+Break and the closing of the console window. The first asks the
// program to stop (the flag given, the notify descriptor, Received); a second one while
// the program is stopping ends it at once. A signal that was ignored when the program
// started (nohup) stays ignored, unless the program asks for SIGINT and SIGTERM all the
// same (kTakeIntAndTerm): a script's background job starts with SIGINT ignored, and
// `kill -INT $!` must still stop it. Each program adds only how it notices the request.
//
// The handler does only what is safe inside it: an atomic flag, one byte to a pipe. All
// three stop signals are blocked while it runs, so two of them arriving together are
// still taken one after the other. When the instance ends, the handlers that were there
// before it come back.
//
// One instance at a time; construct and destroy it on the program's main thread.

#include <atomic>
#include <string>

namespace vorn {

class StopSignals {
 public:
  // What becomes of a stop signal the program inherited as ignored. On Windows
  // kTakeIntAndTerm turns Ctrl+C processing back on in a process started without it.
  enum class Inherited { kKeepIgnored, kTakeIntAndTerm };
  // stopRequested, when given, is set by the first request.
  explicit StopSignals(std::atomic<bool>* stopRequested = nullptr,
                       Inherited inherited = Inherited::kKeepIgnored);
  explicit StopSignals(std::atomic<bool>& stopRequested,
                       Inherited inherited = Inherited::kKeepIgnored)
      : StopSignals(&stopRequested, inherited) {}
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first request (its signal number; on Windows SIGINT for Ctrl+C, SIGBREAK for
  // Ctrl+Break, SIGTERM for the console closing), 0 while none came.
  int Received() const;
  // Becomes readable when the first request comes, for an event loop that must wake up.
  // Drain empties it. -1 on Windows, where no event loop watches it.
  int NotifyFd() const;
  // The same for a thread on Windows: an event (a HANDLE) set when the first request
  // comes, for WaitForSingleObject. nullptr on Linux, where NotifyFd serves.
  void* NotifyEvent() const;
  void Drain() const;
  // After the program has cleaned up: ends it by the received signal with its default
  // action, so a calling shell sees it (status 128 + N) and a script's loop stops too; on
  // Windows with the exit code of a console program stopped by Ctrl+C. Returns only when
  // no request was received.
  void EndBySignal();
};

// What a program says when a stop request ended it, in the platform's words: on Linux
// "stopped by SIGINT" (SIGTERM, SIGHUP); on Windows "stopped by Ctrl+C", "stopped by
// Ctrl+Break" or "the console was closed" (the close event, logoff and shutdown).
std::string StopRequestText(int signo);

}  // namespace vorn
