#include "serial/serial_port.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/number_text.h"
#include "serial/port_naming.h"

namespace vorn {

// Queue sizes: how much each program expects the line to buffer for it (the panel's
// 32 KiB of input holds a whole capture read-out).
const LineProfile PanelProfile{kPowerUpBaud, 32768, 1000, 500};
const LineProfile UpdaterProfile{kFastBaud, 2048, 4096, 1000};

namespace {

constexpr int kDrainPauseMs = 1000;
constexpr int kAwaitPolls = 5;
constexpr int kAwaitPollMs = 100;

}  // namespace

SerialPort::SerialPort(const LineProfile& profile, PortChoice& choice, Clock& clock)
    : profile_(profile), choice_(choice), clock_(clock) {}

SerialPort::~SerialPort() { ClosePort(); }

bool SerialPort::OpenPort() {
  std::unique_lock lock(lifecycle_);
  if (line_.load() != kNoLine) return false;
  auto number = PortNumberFromText(choice_.portText);
  if (!number) return false;
  auto path = DevicePathForPort(*number);
  if (!path) return false;
  const LineHandle line = OpenExclusive(*path);
  if (line == kNoLine) return false;
  choice_.portNumber = static_cast<int>(ReadNumber(choice_.portText));
  readAheadFill_ = 0;
  lineFailed_ = false;
  deviceGone_ = false;
  ApplyProfile(line);
  StartErrorCount(line);
  line_ = line;
  return true;
}

int SerialPort::SendBytes(std::string_view bytes) {
  return SendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

int SerialPort::BytesWaiting() {
  std::shared_lock lock(lifecycle_);
  const LineHandle line = line_.load();
  if (line == kNoLine) return 0;
  const int driver = DriverWaiting(line);
  if (driver < 0) return 0;
  if (LineErrorSinceLastQuery(line)) return 0;
  return driver + readAheadFill_;
}

std::string SerialPort::ReceiveBytes(int n) {
  std::string out;
  if (n < 1) return out;
  std::shared_lock lock(lifecycle_);
  const LineHandle line = line_.load();
  if (line == kNoLine) return out;
  out.reserve(n);
  auto takeReadAhead = [&] {
    const int take = std::min(readAheadFill_, n - static_cast<int>(out.size()));
    out.append(reinterpret_cast<const char*>(readAhead_.data()), take);
    std::memmove(readAhead_.data(), readAhead_.data() + take, readAheadFill_ - take);
    readAheadFill_ -= take;
  };
  takeReadAhead();
  while (static_cast<int>(out.size()) < n) {
    const int64_t start = clock_.NowMs();
    int held = DriverWaiting(line);
    while (held == 0 && clock_.NowMs() - start < profile_.receiveTimeoutMs) {
      clock_.SleepMs(1);
      held = DriverWaiting(line);
    }
    if (held <= 0) break;
    const int room = kReadAheadBytes - readAheadFill_;
    const int r = ReadDriver(line, readAhead_.data() + readAheadFill_, std::min(held, room));
    if (r <= 0) {
      if (r < 0) lineFailed_ = true;
      break;
    }
    readAheadFill_ += r;
    takeReadAhead();
  }
  return out;
}

void SerialPort::ClosePort() {
  std::unique_lock lock(lifecycle_);
  const LineHandle line = line_.exchange(kNoLine);
  if (line == kNoLine) return;
  readAheadFill_ = 0;
  CloseExclusive(line);
}

void SerialPort::DrainAndClose() {
  clock_.SleepMs(kDrainPauseMs);
  const int waiting = BytesWaiting();
  if (waiting > 0) ReceiveBytes(waiting);
  ClosePort();
}

int SerialPort::AwaitReply(int n, RxBuffer& rx) {
  if (n == 0) {
    const int waiting = BytesWaiting();
    if (waiting > 0) ReceiveBytes(waiting);
    lastReplyBytes_ = std::max(waiting, 0);
    return 0;
  }
  int attempts = kAwaitPolls;
  // What is already waiting may be the whole reply; otherwise up to five polls, 100 ms
  // apart, wait for the rest.
  int count = BytesWaiting();
  while (count < n && attempts > 0) {
    count = BytesWaiting();
    clock_.SleepMs(kAwaitPollMs);
    --attempts;
  }
  return StoreReply(n, count, {}, rx);
}

int SerialPort::AwaitFixedReply(int n, RxBuffer& rx, int quietMs) {
  if (n == 0) return AwaitReply(0, rx);
  const int64_t deadline = clock_.NowMs() + int64_t{kAwaitPolls} * kAwaitPollMs;
  // Bytes are taken as they come, so that the next wait sleeps until more arrive
  // instead of waking at once on what is already waiting.
  std::string got;
  int64_t end = deadline;
  for (;;) {
    const int waiting = BytesWaiting();
    if (waiting > 0) got += ReceiveBytes(waiting);
    if (static_cast<int>(got.size()) >= n) {
      if (quietMs <= 0) break;
      // Complete: from now on the wait only looks for a quiet line.
      if (waiting > 0 || end == deadline) end = std::min(deadline, clock_.NowMs() + quietMs);
    }
    const int64_t left = end - clock_.NowMs();
    if (left <= 0) break;
    LineHandle line = kNoLine;
    {
      std::shared_lock lock(lifecycle_);
      if (readAheadFill_ > 0) continue;
      line = line_.load();
    }
    // No lock while waiting: the clock may run the window's events.
    const short ready =
        line != kNoLine ? clock_.PollInput(line, static_cast<int>(left)) : kLineInvalid;
    if ((ready & (kLineHangUp | kLineError | kLineInvalid)) != 0 && BytesWaiting() == 0) {
      // Closed, or hung up (pulled adapter, peer gone): readiness at once with nothing
      // to read. The wait keeps its length, as the polls of AwaitReply would.
      if (line != kNoLine) lineFailed_ = true;
      const int64_t rest = end - clock_.NowMs();
      if (rest > 0) clock_.SleepMs(static_cast<int>(rest));
      break;
    }
  }
  const int count = static_cast<int>(got.size());
  return StoreReply(n, count, std::move(got), rx);
}

int SerialPort::StoreReply(int n, int count, std::string got, RxBuffer& rx) {
  lastReplyBytes_ = std::max(count, 0);
  if (count <= 0) return 0;
  const int taken = static_cast<int>(got.size());
  if (taken < count) got += ReceiveBytes(count - taken);
  rx.fill(' ');
  std::copy_n(got.begin(), std::min<size_t>(got.size(), rx.size()), rx.begin());
  if (count < n) return 0;
  std::fill(rx.begin() + std::min(n, kRxBufferBytes), rx.end(), ' ');
  return count;
}

}  // namespace vorn
