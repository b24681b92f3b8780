// The serial link against a real pseudo-terminal: the test holds the master side as
// the instrument would, the program's SerialPort opens the slave through a private
// ports folder.

#include "serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "base/number_text.h"
#include "serial/port_naming.h"
#include "sim/uart.h"
#include "tests/support/temp_ports.h"

namespace vorn {
namespace {

using vorn::testing::PtyPeer;
using vorn::testing::TempPorts;

int64_t MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               t0)
      .count();
}

// Waits (bounded) until the port reports at least n bytes waiting.
int WaitFor(SerialPort& port, int n) {
  int waiting = 0;
  for (int i = 0; i < 200 && (waiting = port.BytesWaiting()) < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return waiting;
}

// Time that moves only when the port waits: a reply wait that sees no input moves it on
// by the whole wait. `line` says what the instrument sends during the k-th wait (from 1).
class LineClock : public Clock {
 public:
  explicit LineClock(PtyPeer& peer) : peer_(peer) {}
  void SleepMs(int ms) override {
    sleeps.push_back(ms);
    now_ += ms;
  }
  int64_t NowMs() override { return now_; }
  short PollInput(LineHandle fd, int ms) override {
    waits.push_back(ms);
    const std::string bytes = line ? line(static_cast<int>(waits.size())) : "";
    if (bytes.empty()) {
      const short revents = Clock::PollInput(fd, 0);
      if (revents == 0) now_ += ms;
      return revents;
    }
    peer_.Write(bytes);
    return Clock::PollInput(fd, 2000);  // a pty hands them over at once
  }

  std::vector<int> sleeps;
  std::vector<int> waits;
  std::function<std::string(int wait)> line;

 private:
  PtyPeer& peer_;
  int64_t now_ = 0;
};

// The system's time, with a count of the port's looks at it: a write that never asks the
// time has not waited for the line.
class CountingClock : public Clock {
 public:
  void SleepMs(int ms) override { SystemClock().SleepMs(ms); }
  int64_t NowMs() override {
    ++looks;
    return SystemClock().NowMs();
  }
  int looks = 0;
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ports_.Link(3, peer_.SlavePath()); }

  TempPorts ports_;
  PtyPeer peer_;
  PortChoice choice_{"3"};
};

TEST_F(SerialPortTest, OpensExclusivelyAndSetsPortNumber) {
  SerialPort port(PanelProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  EXPECT_EQ(choice_.portNumber, 3);
  // The same program opening again, and a second SerialPort in this process.
  EXPECT_FALSE(port.OpenPort());
  PortChoice other{"3"};
  SerialPort second(PanelProfile, other);
  EXPECT_FALSE(second.OpenPort());
  EXPECT_EQ(other.portNumber, 0);
  // Another opener of the device (as another program would) is refused too.
  int fd = ::open(peer_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);  // root bypasses TIOCEXCL; the lock still refuses
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  port.ClosePort();
  EXPECT_TRUE(second.OpenPort());
  EXPECT_EQ(choice_.portNumber, 3) << "closing keeps portNumber";
}

TEST_F(SerialPortTest, RefusesWhatIsNotAPort) {
  // A plain file behind the link, a missing link, and texts that are not a port number.
  const auto file = ports_.Root() / "plain";
  {
    FILE* f = fopen(file.c_str(), "w");
    fclose(f);
  }
  ports_.Link(5, file.string());
  for (const char* text : {"5", "6", "", "0", "16", "3abc", "3/../x", " 3", "-3"}) {
    PortChoice c{text};
    SerialPort port(PanelProfile, c);
    EXPECT_FALSE(port.OpenPort()) << text;
    EXPECT_EQ(c.portNumber, 0) << text;
  }
}

// Leaves the device as a terminal program might: both kinds of flow control on, with
// the modem-line bits the driver had.
void LeaveFlowControlOn(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  t.c_iflag |= IXON | IXOFF | IXANY;
  t.c_cflag |= CRTSCTS;
  tcsetattr(fd, TCSANOW, &t);
  ::close(fd);
}

TEST_F(SerialPortTest, ProfilesSetTheLineWithNoFlowControl) {
  struct Row {
    const char* name;
    const LineProfile& profile;
    int baud;
  };
  for (const Row& r : {Row{"panel", PanelProfile, 9600}, Row{"updater", UpdaterProfile, 115200}}) {
    SCOPED_TRACE(r.name);
    LeaveFlowControlOn(peer_.SlavePath());
    termios before{};
    tcgetattr(peer_.MasterFd(), &before);
    ASSERT_NE(before.c_iflag & IXON, 0u);
    ASSERT_NE(before.c_cflag & CRTSCTS, 0u);
    PortChoice c{"3"};
    SerialPort port(r.profile, c);
    ASSERT_TRUE(port.OpenPort());
    termios t{};
    tcgetattr(peer_.MasterFd(), &t);
    EXPECT_EQ(sim::ProgramOutputBaud(peer_.MasterFd()), r.baud);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_cflag & HUPCL, before.c_cflag & HUPCL) << "the modem lines are left alone";

    // A stray 0x13 from the unit is a received byte: it does not stop the program's
    // output (with IXON on, the command below would wait out its whole allowance and
    // send nothing).
    // (A stopped output takes nothing: SendBytes would give 0 and fail the line.)
    peer_.Write("\x13");
    ASSERT_EQ(WaitFor(port, 1), 1);
    EXPECT_EQ(port.SendBytes("m?\r\n"), 4);
    EXPECT_FALSE(port.LineFailed());
    EXPECT_EQ(peer_.Read(500, 4), "m?\r\n");
    EXPECT_EQ(port.ReceiveBytes(1), "\x13");
  }
}

TEST_F(SerialPortTest, CommandGoesOutInOneWriteAndReceiveTakesWhatWaits) {
  LineClock clock(peer_);
  SerialPort port(PanelProfile, choice_, clock);
  ASSERT_TRUE(port.OpenPort());
  EXPECT_EQ(port.SendBytes("s\r\n"), 3);
  EXPECT_EQ(peer_.Read(500, 3), std::string("\x73\x0D\x0A"));

  peer_.Write("12.5,100\r");
  ASSERT_EQ(WaitFor(port, 9), 9);
  EXPECT_EQ(port.ReceiveBytes(9), "12.5,100\r");
  EXPECT_EQ(clock.NowMs(), 0) << "waiting bytes come at once, without a wait";
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(port.BytesWaiting(), 0);
  EXPECT_EQ(port.ReceiveBytes(0), "");
}

TEST_F(SerialPortTest, LargeReceiveIsServedThroughReadAhead) {
  SerialPort port(UpdaterProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  std::string data;
  for (int i = 0; i < 1536; ++i) data.push_back(static_cast<char>(i * 7));
  peer_.Write(data);
  ASSERT_EQ(WaitFor(port, 1536), 1536);
  EXPECT_EQ(port.ReceiveBytes(1536), data);
}

TEST_F(SerialPortTest, ReceiveOnIdleLineEndsAfterProfileTimeout) {
  LineClock clock(peer_);
  SerialPort port(PanelProfile, choice_, clock);
  ASSERT_TRUE(port.OpenPort());
  EXPECT_EQ(port.ReceiveBytes(4), "");
  EXPECT_EQ(clock.NowMs(), 500);
}

TEST_F(SerialPortTest, AwaitReplyCases) {
  LineClock clock(peer_);
  SerialPort port(UpdaterProfile, choice_, clock);
  ASSERT_TRUE(port.OpenPort());
  RxBuffer rx;

  // Six waiting where four are asked: six returned, four kept, the rest gone.
  rx.fill(' ');
  peer_.Write("ABCDEF");
  WaitFor(port, 6);
  EXPECT_EQ(port.AwaitReply(4, rx), 6);
  EXPECT_EQ(std::string(rx.begin(), rx.begin() + 6), "ABCD  ");
  EXPECT_EQ(rx.back(), ' ');
  EXPECT_EQ(port.BytesWaiting(), 0);

  // Three of eight: 0 after five polls (about 500 ms), the three kept then spaces.
  rx.fill(' ');
  peer_.Write("xyz");
  WaitFor(port, 3);
  const int64_t before = clock.NowMs();
  EXPECT_EQ(port.AwaitReply(8, rx), 0);
  EXPECT_EQ(clock.NowMs() - before, 500);
  EXPECT_EQ(std::string(rx.begin(), rx.begin() + 5), "xyz  ");

  // Zero discards everything waiting.
  peer_.Write("leftover");
  WaitFor(port, 8);
  EXPECT_EQ(port.AwaitReply(0, rx), 0);
  EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST_F(SerialPortTest, AwaitFixedReplyEndsWhenTheReplyIsComplete) {
  struct Case {
    const char* name;
    int n;
    std::string before;               // waiting when the wait starts
    std::vector<std::string> pieces;  // one per wait
    int result;
    std::string kept;  // rx up to its spaces ("" with nothing come: rx untouched)
    int64_t endsAtMs;
    int quietMs = 0;
  };
  const Case cases[] = {
      {"complete before the wait", 8, "ABCDEFGH", {}, 8, "ABCDEFGH", 0},
      {"in pieces", 8, "AB", {"CDE", "FGH"}, 8, "ABCDEFGH", 0},
      {"one byte", 1, "", {"\x06"}, 1, "\x06", 0},
      {"surplus cut off", 4, "AB", {"CDEFGHIJ"}, 10, "ABCD", 0},
      {"short", 8, "xy", {"z"}, 0, "xyz", 500},
      {"nothing", 1, "", {}, 0, "", 500},
      // Waiting for a quiet line after the reply: bytes that come with it still count.
      {"quiet after the reply", 4, "", {"ABCD"}, 4, "ABCD", 20, 20},
      {"more before the line is quiet", 4, "AB", {"CD", "EF"}, 6, "ABCD", 20, 20},
      {"quiet within the 500 ms", 4, "", {}, 0, "", 500, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineClock clock(peer_);
    clock.line = [&c](int wait) {
      return wait <= static_cast<int>(c.pieces.size()) ? c.pieces[wait - 1] : std::string();
    };
    SerialPort port(UpdaterProfile, choice_, clock);
    ASSERT_TRUE(port.OpenPort());
    if (!c.before.empty()) {
      peer_.Write(c.before);
      const int n = static_cast<int>(c.before.size());
      ASSERT_EQ(WaitFor(port, n), n);
    }
    RxBuffer rx;
    rx.fill('#');
    EXPECT_EQ(port.AwaitFixedReply(c.n, rx, c.quietMs), c.result);
    // Ended by the line, or after the five polls' 500 ms and never a wait beyond them.
    EXPECT_EQ(clock.NowMs(), c.endsAtMs);
    for (int ms : clock.waits) EXPECT_LE(ms, 500);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(std::string(rx.begin(), rx.begin() + c.kept.size()), c.kept);
    EXPECT_EQ(std::count(rx.begin() + c.kept.size(), rx.end(), c.kept.empty() ? '#' : ' '),
              kRxBufferBytes - static_cast<int>(c.kept.size()));
    EXPECT_EQ(port.BytesWaiting(), 0);
    port.ClosePort();
  }
}

TEST_F(SerialPortTest, AwaitFixedReplyKeepsItsLengthOnADeadLine) {
  LineClock clock(peer_);
  SerialPort port(UpdaterProfile, choice_, clock);
  RxBuffer rx;
  // Closed: as the polls of AwaitReply, 500 ms and nothing.
  EXPECT_EQ(port.AwaitFixedReply(8, rx), 0);
  EXPECT_EQ(clock.NowMs(), 500);
  EXPECT_FALSE(port.LineFailed());
  // Hung up: readiness with nothing to read is no reason to spin or to end early.
  ASSERT_TRUE(port.OpenPort());
  peer_.CloseMaster();
  EXPECT_EQ(port.AwaitFixedReply(8, rx), 0);
  EXPECT_EQ(clock.NowMs(), 1000);
  EXPECT_TRUE(port.LineFailed());
  EXPECT_LE(clock.waits.size(), 2u);
}

TEST_F(SerialPortTest, DrainAndCloseWaitsOneSecond) {
  SerialPort port(PanelProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  const auto t0 = std::chrono::steady_clock::now();
  port.DrainAndClose();
  EXPECT_GE(MsSince(t0), 990);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.SendBytes("s\r\n"), 0);
  EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST_F(SerialPortTest, BaudChangeIsSeenByPeerAndKeepsWaitingInput) {
  SerialPort port(PanelProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  peer_.Write("115200\r");
  ASSERT_EQ(WaitFor(port, 7), 7);
  ASSERT_TRUE(port.SetBaudRate(115200));
  EXPECT_EQ(sim::ProgramOutputBaud(peer_.MasterFd()), 115200);
  EXPECT_EQ(port.BytesWaiting(), 7);
  EXPECT_EQ(port.ReceiveBytes(7), "115200\r");
}

TEST_F(SerialPortTest, FlowControlBytesPassBothWaysOnUpdaterLink) {
  // The driver starts with software flow control on, as a real UART usually does.
  {
    int fd = ::open(peer_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    t.c_iflag |= IXON | IXOFF;
    tcsetattr(fd, TCSANOW, &t);
    ::close(fd);
  }
  ASSERT_NE(peer_.PeerIflag() & IXON, 0u);
  SerialPort port(UpdaterProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  const std::string bytes("\x41\x13\x42\x11\x43", 5);
  peer_.Write(bytes);
  ASSERT_EQ(WaitFor(port, 5), 5);
  EXPECT_EQ(port.ReceiveBytes(5), bytes);
  for (char c : bytes) EXPECT_EQ(port.SendBytes(std::string(1, c)), 1);
  EXPECT_EQ(peer_.Read(500, 5), bytes);
}

TEST_F(SerialPortTest, WaitForInputWakesWhenBytesArrive) {
  SerialPort port(PanelProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  EXPECT_FALSE(port.WaitForInput(20));
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_.Write("x");
  });
  // Woken by the byte: a wait that ran out would give false.
  EXPECT_TRUE(port.WaitForInput(60000));
  EXPECT_EQ(port.BytesWaiting(), 1);
  writer.join();
}

// A line whose output has stopped (an adapter that no longer drains, a handshake line
// held low): the first write waits out its allowance, later ones fail at once and whole,
// and once the line drains the next command goes out as it is.
TEST_F(SerialPortTest, AStoppedLineCostsOneAllowanceThenTakesWholeCommandsAgain) {
  const int slave = ::open(peer_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  CountingClock clock;
  SerialPort port(PanelProfile, choice_, clock);
  ASSERT_TRUE(port.OpenPort());
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(port.SendBytes("s\r\n"), 0);
  // Each byte has the receive time-out after the one before it: the first not taken ends
  // the write after one allowance, however long the command.
  EXPECT_GE(MsSince(t0), 480) << "one byte's allowance: 500 ms";
  EXPECT_TRUE(port.LineFailed());
  // The next ones go nowhere without waiting: they never look at the time.
  clock.looks = 0;
  EXPECT_EQ(port.SendBytes("d300\r\n"), 0);
  EXPECT_EQ(port.SendBytes("m?\r\n"), 0);
  EXPECT_EQ(clock.looks, 0);

  ASSERT_EQ(tcflow(slave, TCOON), 0);
  EXPECT_EQ(port.SendBytes("l255\r\n"), 6);
  EXPECT_EQ(peer_.Read(500, 6), "l255\r\n") << "nothing of the commands not taken";
  ::close(slave);
}

// A wait clock that runs "events" between the slices of its waits, as the panel's window
// clock runs the window's: SendBytes waits for room on a stopped line through it, without
// holding the port, and the bytes are the same as without it.
class EventRunningClock : public Clock {
 public:
  void SleepMs(int ms) override { SystemClock().SleepMs(ms); }
  int64_t NowMs() override { return SystemClock().NowMs(); }
  bool WaitFor(const std::function<bool(int ms)>& wait, int ms) override {
    ++waits;
    const int64_t deadline = NowMs() + ms;
    for (;;) {
      if (wait(static_cast<int>(std::clamp<int64_t>(deadline - NowMs(), 0, 10)))) return true;
      if (deadline - NowMs() <= 0) return false;
      ++eventsRun;
      if (events) events();
    }
  }
  int waits = 0;
  int eventsRun = 0;
  std::function<void()> events;
};

TEST_F(SerialPortTest, AStoppedLineIsWaitedForThroughTheWaitClock) {
  const int slave = ::open(peer_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  EventRunningClock waits;
  SerialPort port(PanelProfile, choice_);
  port.SetWaitClock(waits);
  ASSERT_TRUE(port.OpenPort());

  // A line that takes the bytes never waits.
  EXPECT_EQ(port.SendBytes("s\r\n"), 3);
  EXPECT_EQ(waits.waits, 0);
  EXPECT_EQ(peer_.Read(500, 3), "s\r\n");

  // Stopped: the allowance passes in the wait clock's waits, its events running between
  // them.
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  EXPECT_EQ(port.SendBytes("d300\r\n"), 0);
  EXPECT_TRUE(port.LineFailed());
  EXPECT_GT(waits.waits, 0);
  EXPECT_GT(waits.eventsRun, 1);

  // Drained again: the next command whole, nothing of the one not taken.
  ASSERT_EQ(tcflow(slave, TCOON), 0);
  EXPECT_EQ(port.SendBytes("l255\r\n"), 6);
  EXPECT_EQ(peer_.Read(500, 6), "l255\r\n");

  // An event that closes the port (the program ending under the wait) ends the write: the
  // port is not held while the events run. Opened afresh, the line has not failed yet.
  port.ClosePort();
  ASSERT_TRUE(port.OpenPort());
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  waits.events = [&] { port.ClosePort(); };
  EXPECT_EQ(port.SendBytes("m?\r\n"), 0);
  EXPECT_FALSE(port.IsOpen());
  ::close(slave);
}

TEST_F(SerialPortTest, HangUpIsNoticed) {
  SerialPort port(UpdaterProfile, choice_);
  ASSERT_TRUE(port.OpenPort());
  peer_.CloseMaster();
  // An idle wait on the dead line keeps its cadence instead of reporting input.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.WaitForInput(100));
  EXPECT_GE(MsSince(t0), 90);
  EXPECT_TRUE(port.LineFailed());
  EXPECT_LT(port.SendBytes("\x09"), 1);
}

TEST(PortNaming, DefaultTableAndPortsFolder) {
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/nonexistent-vorn7q-test", 1);
  struct Row {
    int port;
    const char* device;
  } rows[] = {{1, "/dev/ttyS0"},    {4, "/dev/ttyS3"},    {5, "/dev/ttyUSB0"},
              {10, "/dev/ttyUSB5"}, {11, "/dev/ttyACM0"}, {15, "/dev/ttyACM4"}};
  for (const auto& r : rows) EXPECT_EQ(DevicePathForPort(r.port).value_or(""), r.device);
  EXPECT_FALSE(DevicePathForPort(0));
  EXPECT_FALSE(DevicePathForPort(16));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");

  TempPorts ports;
  EXPECT_EQ(DevicePathForPort(7).value_or(""), (ports.Folder() / "COM7").string());
}

TEST(PortNaming, OnlyDigitsOneToFifteenNameAPort) {
  struct Row {
    const char* text;
    int port;  // 0: none
  } rows[] = {{"1", 1}, {"15", 15},  {"03", 3},     {"0", 0},  {"16", 0},
              {"", 0},  {"3abc", 0}, {"3/../x", 0}, {" 3", 0}, {"1e1", 0}};
  for (const auto& r : rows) EXPECT_EQ(PortNumberFromText(r.text).value_or(0), r.port) << r.text;
}

TEST(NumberText, ReadingRuleAndRounding) {
  struct Row {
    const char* text;
    double value;
  } rows[] = {
      {"12.345", 12.345}, {" \t\r\n42abc", 42}, {"abc", 0},          {"", 0},      {"-7", -7},
      {"+3", 3},          {"1,5", 1},           {".5", 0.5},         {"5e2", 500}, {"5e", 5},
      {"0x1A", 0},        {"inf", 0},           {"115200\r", 115200}};
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(ReadNumber(r.text), r.value) << r.text;
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.51), 3);
}

}  // namespace
}  // namespace vorn
