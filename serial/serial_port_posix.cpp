// The line on Linux: a tty (a UART, a USB adapter or a pseudo-terminal) through termios.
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
#include <mutex>

#include "serial/serial_port.h"

namespace vorn {

static_assert(kLineInput == POLLIN && kLineError == POLLERR && kLineHangUp == POLLHUP &&
              kLineInvalid == POLLNVAL);

namespace {

int Fd(LineHandle line) { return static_cast<int>(line); }

// Errors with which a read or write says the device is no longer there.
bool GoneErrno(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// True when the line would take at least one byte now.
bool OutputRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
}

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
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

short Clock::PollInput(LineHandle line, int ms) {
  pollfd p{Fd(line), POLLIN, 0};
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    const int r = poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r == 0 || errno != EINTR) return 0;
    ms = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
  }
}

LineHandle OpenExclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNoLine;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return kNoLine;
  }
  ioctl(fd, TIOCEXCL);
  return fd;
}

void CloseExclusive(LineHandle line) {
  // The exclusive flag belongs to the tty and outlives this descriptor when another
  // holder (such as the simulated unit) keeps the device open.
  ioctl(Fd(line), TIOCNXCL);
  ::close(Fd(line));
}

// The queue sizes of the profile have no counterpart here (see LineProfile).
void SerialPort::ApplyProfile(LineHandle line) {
  const int fd = Fd(line);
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
  // Eight data bits, no parity, one stop bit.
  ChangeLine(fd, [](termios& t) { t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8; });
  // No flow control of either kind (see LineProfile); the modem lines are not touched.
  ChangeLine(fd, [](termios& t) { t.c_iflag &= ~(IXON | IXOFF | IXANY); });
  ChangeLine(fd, [](termios& t) { t.c_cflag &= ~CRTSCTS; });
  // Reads never block: only waiting bytes are requested, and the receive wait is our own.
  ChangeLine(fd, [](termios& t) {
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
  });
}

void SerialPort::StartErrorCount(LineHandle line) {
  serial_icounter_struct ic{};
  haveErrorCounters_ = ioctl(Fd(line), TIOCGICOUNT, &ic) == 0;
  lastErrorCount_ = haveErrorCounters_ ? ic.frame + ic.overrun + ic.buf_overrun : 0;
}

bool SerialPort::SetBaudRate(int baud) {
  std::shared_lock lock(lifecycle_);
  const LineHandle line = line_.load();
  if (line == kNoLine || SpeedFor(baud) == B0) return false;
  termios t{};
  if (tcgetattr(Fd(line), &t) != 0) return false;
  cfsetispeed(&t, SpeedFor(baud));
  cfsetospeed(&t, SpeedFor(baud));
  return tcsetattr(Fd(line), TCSANOW, &t) == 0;
}

int SerialPort::SendBytes(const uint8_t* data, int count) {
  std::shared_lock lock(lifecycle_);
  const LineHandle line = line_.load();
  if (line == kNoLine || count <= 0) return 0;
  const int fd = Fd(line);
  if (lineFailed_ && !OutputRoom(fd)) {
    // A line that has already let a write's whole allowance pass takes nothing still: the
    // write goes nowhere at once instead of holding the caller (the panel's window, at
    // every poll) for its allowance again. Nothing of it is sent, so the unit never gets
    // half a command; a line that drains again takes the next write as before.
    return 0;
  }
  // Each byte has ReceiveTimeout milliseconds to be taken after the one before it, so a
  // write of count bytes has at most count x ReceiveTimeout, and a line that stops
  // taking bytes is known after one byte's allowance, however long the request.
  int64_t deadline = clock_.NowMs() + profile_.receiveTimeoutMs;
  int written = 0;
  while (written < count) {
    ssize_t r = ::write(fd, data + written, count - written);
    if (r > 0) {
      written += static_cast<int>(r);
      deadline = clock_.NowMs() + profile_.receiveTimeoutMs;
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
      // A line that takes nothing for a byte's whole allowance is as good as gone: an
      // adapter that stopped draining, a handshake line held low. Every later byte would
      // wait out its allowance as well.
      lineFailed_ = true;
      break;
    }
    // The wait for room goes through the wait clock, which may run a window's events in
    // it: the port is not held meanwhile, so that nothing run there can wait on it.
    short revents = 0;
    Clock& waits = waitClock_ != nullptr ? *waitClock_ : clock_;
    lock.unlock();
    waits.WaitFor(
        [fd, &revents](int ms) {
          pollfd p{fd, POLLOUT, 0};
          if (poll(&p, 1, ms) <= 0) return false;
          revents = p.revents;
          return true;
        },
        static_cast<int>(std::min<int64_t>(left, 100)));
    lock.lock();
    // Closed while the window's events ran (the program ending under it).
    if (line_.load() != line) break;
    if ((revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLOUT) == 0) {
      lineFailed_ = true;
      deviceGone_ = true;
      break;
    }
  }
  return written;
}

int SerialPort::DriverWaiting(LineHandle line) {
  int n = 0;
  if (ioctl(Fd(line), FIONREAD, &n) != 0) return -1;
  return n;
}

int SerialPort::ReadDriver(LineHandle line, uint8_t* into, int count) {
  const ssize_t r = ::read(Fd(line), into, count);
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (r < 0 && GoneErrno(errno)) deviceGone_ = true;
  if (r < 0) return -1;
  return static_cast<int>(r);
}

bool SerialPort::LineErrorSinceLastQuery(LineHandle line) {
  if (!haveErrorCounters_) return false;  // a pty has no line-error counters
  serial_icounter_struct ic{};
  if (ioctl(Fd(line), TIOCGICOUNT, &ic) != 0) return false;
  const int count = ic.frame + ic.overrun + ic.buf_overrun;
  const bool error = count != lastErrorCount_;
  lastErrorCount_ = count;
  return error;
}

bool SerialPort::WaitForInput(int timeoutMs) {
  {
    std::shared_lock lock(lifecycle_);
    const LineHandle line = line_.load();
    if (line != kNoLine) {
      if (readAheadFill_ > 0) return true;
      // Through the port's clock, as the fixed replies' waits: a test's clock sees each
      // wait and whether input ended it.
      const short revents = clock_.PollInput(line, timeoutMs);
      if (revents == 0) return false;
      if ((revents & (kLineHangUp | kLineError | kLineInvalid)) == 0) {
        return (revents & kLineInput) != 0;
      }
      // A hung-up line (pulled adapter, peer gone) reports readiness at once, with
      // input too, while nothing can be read: keep the caller's cadence instead.
      if (DriverWaiting(line) > 0) return true;
      lineFailed_ = true;
      if ((revents & (kLineHangUp | kLineError)) != 0) deviceGone_ = true;
    }
  }
  clock_.SleepMs(timeoutMs);
  return false;
}

}  // namespace vorn
