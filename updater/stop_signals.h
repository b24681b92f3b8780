#pragma once
// SIGINT, SIGTERM and SIGHUP for the flash program, in both faces: the first asks the
// running update to stop at its next boundary between two exchanges (Updater::
// stopRequested); a second one while the program is stopping ends it at once, by that
// signal. A signal that was ignored when the program started (nohup) stays ignored.

#include <atomic>

namespace vorn::updater {

class StopSignals {
 public:
  // Installs the handlers; one instance at a time. Restores the previous handlers when
  // it ends.
  explicit StopSignals(std::atomic<bool>& stopRequested);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal received, 0 while none came.
  int Received() const;
  // Becomes readable when the first signal comes, for an event loop that must wake up
  // (the window's, while no update runs). Drain empties it.
  int NotifyFd() const;
  void Drain() const;
  // After the program has cleaned up: ends it by the received signal with its default
  // action, so a calling shell sees it (status 128 + N) and a script's loop stops too.
  // Returns only when no signal was received or it does not end the program.
  void EndBySignal();
};

}  // namespace vorn::updater
