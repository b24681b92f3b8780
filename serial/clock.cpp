/*
 * Implements Clock's input wait with poll, restarting it after signals, and supplies one
 * process-wide steady-clock instance through SystemClock.
 */
#include "serial/clock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vorn {

short Clock::PollInput(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    const int r = poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r == 0 || errno != EINTR) return 0;
    // After EINTR, the wait resumes with only the time left before the original deadline, so
    // interruptions never extend the total wait.
    ms = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
  }
}

namespace {
class SteadyClock final : public Clock {
 public:
  void SleepMs(int ms) override {
    if (ms <= 0) {
      std::this_thread::yield();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
}  // namespace

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace vorn
