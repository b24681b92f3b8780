/*
 * Supplies the shared default Clock, whose pauses block the calling thread and whose times come
 * from the steady clock, which never steps back when the wall clock is set.
 */
#include "base/clock.h"

#include <chrono>
#include <thread>

namespace vorn {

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
  // One instance, made on the first call; C++ makes that initialisation thread-safe.
  static SteadyClock clock;
  return clock;
}

}  // namespace vorn
