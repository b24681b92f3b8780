/*
 * Relays bytes on a background thread between a pseudo-terminal's master side and a unit device.
 * The constructor opens both in raw mode and starts Run; the destructor sets stop_, joins, then
 * closes the descriptors. Run forwards the program's bytes at once and copies the program's line
 * speeds onto the unit. It releases the unit's bytes, together with anything Inject queued under
 * mutex_, at most pieceBytes_ at a time and no sooner than pieceGapMs_ after the previous piece.
 */
#include "tests/support/piece_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace vorn::testing {

namespace {

// Loops over partial writes; when a write makes no progress it waits up to 100 ms for room, and
// gives up only if poll itself fails.
void WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t r = ::write(fd, data + done, size - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 100) < 0) return;
    }
  }
}

}  // namespace

PieceLine::PieceLine(const std::string& unitDevice, size_t pieceBytes, int pieceGapMs)
    : pieceBytes_(pieceBytes), pieceGapMs_(pieceGapMs) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  slave_ = ptsname(master_);
  slaveKeep_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  unit_ = ::open(unitDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  for (int fd : {slaveKeep_, unit_}) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  // A non-blocking master lets Run's reads return at once when nothing is waiting, so one pass
  // never stalls the other direction.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  thread_ = std::thread(&PieceLine::Run, this);
}

PieceLine::~PieceLine() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int fd : {unit_, slaveKeep_, master_}) {
    if (fd >= 0) ::close(fd);
  }
}

void PieceLine::Inject(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  toProgram_ += bytes;
}

void PieceLine::Run() {
  using Clock = std::chrono::steady_clock;
  auto nextPiece = Clock::now();
  char buf[4096];
  while (!stop_) {
    pollfd p[2] = {{master_, POLLIN, 0}, {unit_, POLLIN, 0}};
    poll(p, 2, 1);
    // The program's bytes go out at the rate it set when it wrote them: its next rate
    // change follows a pause of 25 ms, far longer than this pass.
    const ssize_t fromProgram = ::read(master_, buf, sizeof buf);
    termios program{};
    termios unit{};
    if (tcgetattr(master_, &program) == 0 && tcgetattr(unit_, &unit) == 0 &&
        (cfgetospeed(&program) != cfgetospeed(&unit) ||
         cfgetispeed(&program) != cfgetispeed(&unit))) {
      cfsetospeed(&unit, cfgetospeed(&program));
      cfsetispeed(&unit, cfgetispeed(&program));
      tcsetattr(unit_, TCSANOW, &unit);
    }
    if (fromProgram > 0) WriteAll(unit_, buf, static_cast<size_t>(fromProgram));

    const ssize_t fromUnit = ::read(unit_, buf, sizeof buf);
    std::string piece;
    {
      std::lock_guard lock(mutex_);
      if (fromUnit > 0) toProgram_.append(buf, static_cast<size_t>(fromUnit));
      // Leaving through continue returns to poll without moving nextPiece, so queued bytes wait
      // out the gap; with nothing queued the loop just idles.
      if (toProgram_.empty() || Clock::now() < nextPiece) continue;
      piece = toProgram_.substr(0, pieceBytes_);
      toProgram_.erase(0, piece.size());
    }
    WriteAll(master_, piece.data(), piece.size());
    ++pieces_;
    // The gap is measured from the end of this write, so a slow write lengthens the spacing
    // between pieces.
    nextPiece = Clock::now() + std::chrono::milliseconds(pieceGapMs_);
  }
}

}  // namespace vorn::testing
