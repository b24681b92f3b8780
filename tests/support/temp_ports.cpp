/*
 * Gives a test a throwaway configuration home and raw pseudo-terminal peers. TempPorts makes a
 * unique temporary folder, points XDG_CONFIG_HOME and XDG_STATE_HOME into it, and on destruction
 * restores or unsets both before deleting the folder; Link and Unlink manage COMn symlinks in its
 * ports folder. PtyPeer opens a pseudo-terminal, keeps its slave open in raw mode and talks
 * through its non-blocking master.
 */
#include "tests/support/temp_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vorn::testing {

TempPorts::TempPorts() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vorn7q-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why the template lives in a writable
  // string.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  ports_ = root_ / "vorn7q" / "ports";
  std::filesystem::create_directories(ports_);
  // Keeping the old values as optionals lets the destructor tell a variable that was unset, which
  // it unsets again, from one it must restore.
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = old;
  setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  if (const char* old = std::getenv("XDG_STATE_HOME")) oldState_ = old;
  setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
}

TempPorts::~TempPorts() {
  if (oldXdg_) {
    setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  if (oldState_) {
    setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TempPorts::Link(int n, const std::string& device) const {
  // create_symlink fails on an existing name, so any old link goes first; a missing one is ignored
  // through the error code.
  Unlink(n);
  std::filesystem::create_symlink(device, ports_ / ("COM" + std::to_string(n)));
}

void TempPorts::Unlink(int n) const {
  std::error_code ec;
  std::filesystem::remove(ports_ / ("COM" + std::to_string(n)), ec);
}

PtyPeer::PtyPeer() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_ = ptsname(master_);
  slaveKeep_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  tcgetattr(slaveKeep_, &t);
  cfmakeraw(&t);
  tcsetattr(slaveKeep_, TCSANOW, &t);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
  CloseMaster();
  if (slaveKeep_ >= 0) ::close(slaveKeep_);
}

void PtyPeer::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPeer::Write(const std::string& bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else {
      pollfd p{master_, POLLOUT, 0};
      // A full non-blocking master makes write return -1; the 10 ms poll paces the retries until
      // every byte is out.
      poll(&p, 1, 10);
    }
  }
}

std::string PtyPeer::Read(int timeoutMs, size_t want) const {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  while (out.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    // A poll timeout or error just loops back to recompute the remaining time, and the loop ends
    // once that reaches zero.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t r = ::read(master_, buf, sizeof buf);
    if (r > 0) out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

unsigned PtyPeer::PeerIflag() const {
  termios t{};
  tcgetattr(master_, &t);
  return t.c_iflag;
}

}  // namespace vorn::testing
