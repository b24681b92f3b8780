// Stop requests on Linux: SIGINT, SIGTERM and SIGHUP, noticed through a self-pipe.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "base/stop_signals.h"

namespace vorn {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler touches: lock-free atomics and a pipe, nothing else.
std::atomic<std::atomic<bool>*> gStopRequested{nullptr};
std::atomic<int> gReceived{0};
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[std::size(kStopSignals)];
bool gInstalled[std::size(kStopSignals)] = {};

extern "C" void OnStopSignal(int signo) {
  int none = 0;
  if (!gReceived.compare_exchange_strong(none, signo)) {
    // Already stopping: end now. The signal is blocked inside its own handler, so
    // the raised one is taken with the default action as soon as this returns.
    signal(signo, SIG_DFL);
    raise(signo);
    return;
  }
  if (std::atomic<bool>* stop = gStopRequested.load()) stop->store(true);
  const int saved = errno;
  const char byte = static_cast<char>(signo);
  [[maybe_unused]] const ssize_t n = write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::atomic<bool>* stopRequested, Inherited inherited) {
  gReceived.store(0);
  gStopRequested.store(stopRequested);
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  // Restarted calls keep pipes to a log intact; the waits that must notice a stop
  // (the code prompt) use poll, which a signal always interrupts.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction old {};
    sigaction(kStopSignals[i], nullptr, &old);
    const bool takenIgnored = inherited == Inherited::kTakeIntAndTerm && kStopSignals[i] != SIGHUP;
    gInstalled[i] = old.sa_handler != SIG_IGN || takenIgnored;
    if (!gInstalled[i]) continue;
    sigaction(kStopSignals[i], &action, &gPrevious[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (gInstalled[i]) sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    gInstalled[i] = false;
  }
  gStopRequested.store(nullptr);
  for (int& fd : gPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int StopSignals::Received() const { return gReceived.load(); }

int StopSignals::NotifyFd() const { return gPipe[0]; }

void* StopSignals::NotifyEvent() const { return nullptr; }

void StopSignals::Drain() const {
  char buf[16];
  while (gPipe[0] >= 0 && read(gPipe[0], buf, sizeof buf) > 0) {
  }
}

void StopSignals::EndBySignal() {
  const int signo = gReceived.load();
  if (signo == 0) return;
  signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
}

std::string StopRequestText(int signo) {
  switch (signo) {
    case SIGINT:
      return "stopped by SIGINT";
    case SIGTERM:
      return "stopped by SIGTERM";
    case SIGHUP:
      return "stopped by SIGHUP";
  }
  return "stopped by signal " + std::to_string(signo);
}

}  // namespace vorn
