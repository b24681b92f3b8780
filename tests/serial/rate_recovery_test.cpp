// The rate exchange both programs make with the unit's application, in its order and with
// its pauses: what is sent, each pause, and the line's own rate at each pause (read from
// the pty's far side), against a real pty.
#include "serial/rate_recovery.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_ports.h"

namespace vorn {
namespace {

using vorn::testing::PtyPeer;
using vorn::testing::TempPorts;

int LineRate(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return -1;
  switch (cfgetospeed(&t)) {
    case B9600:
      return 9600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

// Each pause as "pause N at RATE": the line's rate while the program waits.
class LoggingClock final : public Clock {
 public:
  LoggingClock(int fd, std::vector<std::string>& log) : fd_(fd), log_(log) {}
  void SleepMs(int ms) override {
    log_.push_back("pause " + std::to_string(ms) + " at " + std::to_string(LineRate(fd_)));
  }
  int64_t NowMs() override { return 0; }

 private:
  int fd_;
  std::vector<std::string>& log_;
};

class RateExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ports_.Link(3, peer_.SlavePath());
    ASSERT_TRUE(port_.OpenPort());
    ASSERT_TRUE(port_.SetBaudRate(kPowerUpBaud));
  }

  TempPorts ports_;
  PtyPeer peer_;
  PortChoice choice_{"3"};
  SerialPort port_{PanelProfile, choice_};
  std::vector<std::string> log_;
  LoggingClock clock_{peer_.MasterFd(), log_};
};

TEST_F(RateExchangeTest, TheChangeSendsWaitsSwitchesWaitsConfirmsAndSettles) {
  ChangeUnitRate(
      port_, clock_, kFastBaud,
      {[this](std::string_view bytes) { log_.push_back("send " + std::string(bytes)); },
       [this] { log_.push_back("confirm at " + std::to_string(LineRate(peer_.MasterFd()))); }});
  EXPECT_EQ(log_,
            (std::vector<std::string>{"send u115200\r", "pause 25 at 9600", "pause 25 at 115200",
                                      "confirm at 115200", "pause 150 at 115200"}));
}

TEST_F(RateExchangeTest, TheSearchAsksAtTheRateAndGoesBackWhenNoneAnswers) {
  struct Case {
    std::optional<int> answer;  // what "u?" brings back
    bool found;
    std::vector<std::string> log;
  } const cases[] = {
      {115200, true, {"pause 25 at 115200", "line ", "ask at 115200"}},
      {std::nullopt,
       false,
       {"pause 25 at 115200", "line ", "ask at 115200", "pause 25 at 9600", "line "}},
      {9600, false, {"pause 25 at 115200", "line ", "ask at 115200", "pause 25 at 9600", "line "}},
  };
  for (const Case& c : cases) {
    log_.clear();
    ASSERT_TRUE(port_.SetBaudRate(kPowerUpBaud));
    const RateProbe probe{
        [this](std::string_view text) { log_.push_back("line " + std::string(text)); },
        [this, &c] {
          log_.push_back("ask at " + std::to_string(LineRate(peer_.MasterFd())));
          return c.answer;
        }};
    EXPECT_EQ(UnitAnswersAt(port_, clock_, kFastBaud, kPowerUpBaud, probe), c.found);
    EXPECT_EQ(log_, c.log) << (c.answer ? *c.answer : 0);
    EXPECT_EQ(LineRate(peer_.MasterFd()), c.found ? kFastBaud : kPowerUpBaud);
  }
}

}  // namespace
}  // namespace vorn
