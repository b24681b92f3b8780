/*
 * Hands the reader thread's latest line to the UI thread whole under a mutex, and lets a waiter
 * block, with a timeout, until the reader sets the reply flag.
 */
#include "panel/panel_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorn::panel {

void SharedLine::Store(std::string_view line) {
  // Longer text is cut to its first kMaxLineBytes, so a 20,000-byte line is stored as 17,999
  // bytes.
  const size_t length = std::min<size_t>(line.size(), kMaxLineBytes);
  std::lock_guard lock(mutex_);
  std::memcpy(text_.data(), line.data(), length);
  length_ = length;
}

std::string SharedLine::Load() const {
  std::lock_guard lock(mutex_);
  return std::string(text_.data(), length_);
}

void ReplyFlag::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  changed_.notify_all();
}

void ReplyFlag::Clear() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ReplyFlag::WaitFor(int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The predicate returns at once for a flag already set and ignores spurious wakeups; a timeout
  // with the flag still clear gives false.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return set_.load(); });
}

}  // namespace vorn::panel
