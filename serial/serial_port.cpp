#include "serial/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "serial/device_open.h"
#include "serial/number_text.h"
#include "serial/port_naming.h"

namespace vorn {

// Queue sizes: how much each program expects the line to buffer for it (the panel's
// 32 KiB of input holds a whole capture read-out). Linux tty buffers are fixed by the
// driver (4 KiB line discipline plus the UART's own), so nothing is set for them; the
// values stay here as the record of what the programs rely on.
const LineProfile PanelProfile{9600, 32768, 1000, 500};
const LineProfile UpdaterProfile{115200, 2048, 4096, 1000};

namespace {

constexpr int kDrainPauseMs = 1000;
constexpr int kAwaitPolls = 5;
constexpr int kAwaitPollMs = 100;

// Errors with which a read or write says the device is no longer there.
bool GoneErrno(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// True when the line would take at least one byte now.
bool OutputRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
}

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

// One read-modify-write step of the line state; a refused step is ignored.
template <typename Change>
void ChangeLine(int fd, Change change) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  change(t);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

SerialPort::SerialPort(const LineProfile& profile, PortChoice& choice, Clock& clock)
    : profile_(profile), choice_(choice), clock_(clock) {}

SerialPort::~SerialPort() { ClosePort(); }

int OpenExclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  ioctl(fd, TIOCEXCL);
  return fd;
}

void CloseExclusive(int fd) {
  // The exclusive flag belongs to the tty and outlives this descriptor when another
  // holder (such as the simulated unit) keeps the device open.
  ioctl(fd, TIOCNXCL);
  ::close(fd);
}

bool SerialPort::OpenPort() {
  std::unique_lock lock(lifecycle_);
  if (fd_.load() >= 0) return false;
  auto number = PortNumberFromText(choice_.portText);
  if (!number) return false;
  auto path = DevicePathForPort(*number);
  if (!path) return false;
  int fd = OpenExclusive(*path);
  if (fd < 0) return false;
  choice_.portNumber = static_cast<int>(ReadNumber(choice_.portText));
  readAheadFill_ = 0;
  lineFailed_ = false;
  deviceGone_ = false;
  ApplyProfile(fd);
  serial_icounter_struct ic{};
  haveIcount_ = ioctl(fd, TIOCGICOUNT, &ic) == 0;
  lastErrorCount_ = haveIcount_ ? ic.frame + ic.overrun + ic.buf_overrun : 0;
  fd_ = fd;
  return true;
}

bool SerialPort::ApplyProfile(int fd) {
  // Raw bytes: no echo, no line editing, no CR/LF translation, no signals. Flow
  // control bits are left for the step below.
  ChangeLine(fd, [](termios& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
  });
  ChangeLine(fd, [this](termios& t) {
    cfsetispeed(&t, SpeedFor(profile_.baudRate));
    cfsetospeed(&t, SpeedFor(profile_.baudRate));
  });
  // Eight data bits also means no parity and one stop bit.
  ChangeLine(fd, [](termios& t) {
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8;
  });
  ChangeLine(fd, [](termios& t) { t.c_cflag &= ~PARENB; });
  ChangeLine(fd, [](termios& t) { t.c_cflag &= ~CSTOPB; });
  // No flow control of either kind (see LineProfile); the modem lines are not touched.
  ChangeLine(fd, [](termios& t) { t.c_iflag &= ~(IXON | IXOFF | IXANY); });
  ChangeLine(fd, [](termios& t) { t.c_cflag &= ~CRTSCTS; });
  // Reads never block: only waiting bytes are requested, and the receive wait is our own.
  ChangeLine(fd, [](termios& t) {
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
  });
  return true;
}

bool SerialPort::SetBaudRate(int baud) {
  std::shared_lock lock(lifecycle_);
  int fd = fd_.load();
  if (fd < 0 || SpeedFor(baud) == B0) return false;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfsetispeed(&t, SpeedFor(baud));
  cfsetospeed(&t, SpeedFor(baud));
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

int SerialPort::SendBytes(std::string_view bytes) {
  return SendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

int SerialPort::SendBytes(const uint8_t* data, int count) {
  std::shared_lock lock(lifecycle_);
  int fd = fd_.load();
  if (fd < 0 || count <= 0) return 0;
  if (lineFailed_ && !OutputRoom(fd)) {
    // A line that has already let a write's whole allowance pass takes nothing still: the
    // write goes nowhere at once instead of holding the caller (the panel's window, at
    // every poll) for its allowance again. Nothing of it is sent, so the unit never gets
    // half a command; a line that drains again takes the next write as before.
    ++deviceTimeouts_;
    return 0;
  }
  // The write allowance is count x ReceiveTimeout milliseconds.
  const int64_t deadline = clock_.NowMs() + int64_t{count} * profile_.receiveTimeoutMs;
  int written = 0;
  while (written < count) {
    ssize_t r = ::write(fd, data + written, count - written);
    if (r > 0) {
      written += static_cast<int>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      lineFailed_ = true;
      if (GoneErrno(errno)) deviceGone_ = true;
      break;
    }
    const int64_t left = deadline - clock_.NowMs();
    if (left <= 0) {
      // A line that takes nothing for the whole allowance is as good as gone: an adapter
      // that stopped draining, a handshake line held low. Every later byte would wait
      // out its allowance as well.
      lineFailed_ = true;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100))) > 0 &&
        (p.revents & (POLLHUP | POLLERR)) != 0 && (p.revents & POLLOUT) == 0) {
      lineFailed_ = true;
      deviceGone_ = true;
      break;
    }
  }
  if (written < count) ++deviceTimeouts_;
  return written;
}

int SerialPort::DriverWaiting(int fd) {
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return -1;
  return n;
}

bool SerialPort::LineErrorSinceLastQuery(int fd) {
  if (!haveIcount_) return false;  // a pty has no line-error counters
  serial_icounter_struct ic{};
  if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
  const int count = ic.frame + ic.overrun + ic.buf_overrun;
  const bool error = count != lastErrorCount_;
  lastErrorCount_ = count;
  return error;
}

int SerialPort::BytesWaiting() {
  std::shared_lock lock(lifecycle_);
  int fd = fd_.load();
  if (fd < 0) return 0;
  const int driver = DriverWaiting(fd);
  if (driver < 0) return 0;
  if (LineErrorSinceLastQuery(fd)) {
    ++deviceTimeouts_;
    return 0;
  }
  return driver + readAheadFill_;
}

std::string SerialPort::ReceiveBytes(int n) {
  std::string out;
  if (n < 1) return out;
  std::shared_lock lock(lifecycle_);
  int fd = fd_.load();
  if (fd < 0) return out;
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
    int held = DriverWaiting(fd);
    while (held == 0 && clock_.NowMs() - start < profile_.receiveTimeoutMs) {
      clock_.SleepMs(1);
      held = DriverWaiting(fd);
    }
    if (held <= 0) {
      ++deviceTimeouts_;
      break;
    }
    const int room = kReadAheadBytes - readAheadFill_;
    ssize_t r = ::read(fd, readAhead_.data() + readAheadFill_, std::min(held, room));
    if (r <= 0) {
      if (r < 0 && errno != EAGAIN && errno != EINTR) {
        lineFailed_ = true;
        if (GoneErrno(errno)) deviceGone_ = true;
      }
      ++deviceTimeouts_;
      break;
    }
    readAheadFill_ += static_cast<int>(r);
    takeReadAhead();
  }
  return out;
}

bool SerialPort::WaitForInput(int timeoutMs) {
  {
    std::shared_lock lock(lifecycle_);
    int fd = fd_.load();
    if (fd >= 0) {
      if (readAheadFill_ > 0) return true;
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, timeoutMs);
      if (r <= 0) return false;
      if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return (p.revents & POLLIN) != 0;
      // A hung-up line (pulled adapter, peer gone) reports readiness at once, with
      // POLLIN too, while nothing can be read: keep the caller's cadence instead.
      if (DriverWaiting(fd) > 0) return true;
      lineFailed_ = true;
      if ((p.revents & (POLLHUP | POLLERR)) != 0) deviceGone_ = true;
    }
  }
  clock_.SleepMs(timeoutMs);
  return false;
}

void SerialPort::ClosePort() {
  std::unique_lock lock(lifecycle_);
  int fd = fd_.exchange(-1);
  if (fd < 0) return;
  readAheadFill_ = 0;
  CloseExclusive(fd);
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
    int fd = -1;
    {
      std::shared_lock lock(lifecycle_);
      if (readAheadFill_ > 0) continue;
      fd = fd_.load();
    }
    // No lock while waiting: the clock may run the window's events.
    const short revents = fd >= 0 ? clock_.PollInput(fd, static_cast<int>(left)) : POLLNVAL;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && BytesWaiting() == 0) {
      // Closed, or hung up (pulled adapter, peer gone): readiness at once with nothing
      // to read. The wait keeps its length, as the polls of AwaitReply would.
      if (fd >= 0) lineFailed_ = true;
      const int64_t rest = end - clock_.NowMs();
      if (rest > 0) clock_.SleepMs(static_cast<int>(rest));
      break;
    }
  }
  const int count = static_cast<int>(got.size());
  return StoreReply(n, count, std::move(got), rx);
}

int SerialPort::StoreReply(int n, int count, std::string got, RxBuffer& rx) {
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
