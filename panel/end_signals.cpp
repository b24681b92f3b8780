/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call of onSignal on the Qt thread. The handler writes
 * one byte into a nonblocking self-pipe, and a QSocketNotifier on the pipe's read end drains it
 * and runs the callback. Any further end signal restores its default action and raises it again.
 * The destructor restores defaults only where this handler is still installed, then closes the
 * pipe.
 */
#include "panel/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

namespace vorn::panel {

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGINT, SIGTERM, SIGHUP};

// The pipe from the handler to the UI thread; -1 while no EndSignals exists.
int gWakeRead = -1;
int gWakeWrite = -1;
volatile sig_atomic_t gTaken = 0;

// Async-signal-safe only: a flag, a write, and for the second signal its default action.
extern "C" void OnEndSignal(int sig) {
  if (gTaken != 0) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  gTaken = 1;
  // The write can change errno under the interrupted code.
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  std::array<int, 2> fds{};
  // Without a pipe no handler is installed.
  if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
  gWakeRead = fds[0];
  gWakeWrite = fds[1];
  gTaken = 0;
  notifier_ = new QSocketNotifier(gWakeRead, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    // The read end is nonblocking, so draining stops when it is empty.
    while (::read(gWakeRead, &byte, 1) > 0) {
    }
    if (onSignal_) onSignal_();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Blocking the other end signals inside the handler keeps the check and set of gTaken from
  // interleaving.
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (int sig : kEndSignals) {
    struct sigaction old {};
    // A signal ignored at start, as under nohup, stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

EndSignals::~EndSignals() {
  if (notifier_ == nullptr) return;
  for (int sig : kEndSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == OnEndSignal) {
      ::signal(sig, SIG_DFL);
    }
  }
  ::close(gWakeRead);
  ::close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
}

}  // namespace vorn::panel
