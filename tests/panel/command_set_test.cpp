// SendQuery and the baud-rate exchange with the reader thread running: the query waits
// against a raw pty peer (the test decides when a reply comes), the baud exchange
// against the simulated test set, whose journal gives the exact commands.

#include "panel/command_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "panel/reply_reader.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"
#include "tests/support/temp_ports.h"

namespace vorn::panel {
namespace {

using Ms = std::chrono::milliseconds;
using testing::RecordingClock;
using testing::RecordingView;

int64_t MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0).count();
}

// The panel's side: port, reader thread and command set on port 3.
struct PanelSide {
  PanelSide() { state.portChoice.portText = "3"; }
  bool Open() {
    if (!port.OpenPort()) return false;
    reader.Start();
    return true;
  }
  PanelState state;
  RecordingView view;
  SerialPort port{PanelProfile, state.portChoice};
  ReplyReader reader{port, state, view};
  RecordingClock clock{/*realSleep=*/true};
  CommandSet commands{port, state, clock};
};

class SendQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ports_.Link(3, peer_.SlavePath());
    ASSERT_TRUE(panel_.Open());
  }
  // Answers the next request with `reply` after `delayMs`, on its own thread, then sends
  // kLaterLine 1.5 s later: a query that ran its whole wait instead of ending on its
  // reply would give that line.
  std::thread AnswerLater(std::string reply, int delayMs) {
    return std::thread([this, reply, delayMs] {
      request_ = peer_.Read(1000, 4);
      std::this_thread::sleep_for(Ms(delayMs));
      peer_.Write(reply);
      std::this_thread::sleep_for(Ms(kLaterMs));
      peer_.Write(std::string(kLaterLine) + "\r");
    });
  }
  static constexpr int kLaterMs = 1500;
  static constexpr const char* kLaterLine = "later line";

  vorn::testing::TempPorts ports_;
  vorn::testing::PtyPeer peer_;
  PanelSide panel_;
  std::string request_;
};

TEST_F(SendQueryTest, PromptReplyEndsTheWaitAtOnce) {
  std::thread unit = AnswerLater("115200\r\n", 0);
  EXPECT_EQ(panel_.commands.SendQuery("u?"), "115200");
  EXPECT_FALSE(panel_.state.queryPending.load());
  unit.join();
  EXPECT_EQ(request_, "u?\r\n");
}

// A stop of the program (a signal on the command line) ends a query's wait before its reply
// and lets nothing more out, but for a rate exchange that has begun (held).
TEST_F(SendQueryTest, AStopRequestEndsTheWaitAndLetsNothingMoreOut) {
  std::thread unit = AnswerLater("9600\r\n", 2000);
  std::thread stop([this] {
    std::this_thread::sleep_for(Ms(100));
    panel_.state.stopRequested = true;
  });
  const QueryReply reply = panel_.commands.Ask("u?");
  stop.join();
  EXPECT_FALSE(reply.answered) << "the reply came after the stop";
  EXPECT_FALSE(panel_.state.queryPending.load());
  panel_.commands.SendCommand("d", 300);
  panel_.commands.ChangeRate(115200);
  EXPECT_FALSE(panel_.state.queryPending.load());
  unit.join();
  EXPECT_EQ(request_, "u?\r\n");
  {
    const RateExchangeHold hold(panel_.state);
    panel_.commands.SendCommand("U");
  }
  panel_.commands.SendCommand("s");
  EXPECT_EQ(peer_.Read(500), "U\r\n") << "only the held command after the stop";
}

// A status line on its way when the query goes out (a poll's late answer), then perhaps
// the query's own reply. Only "m?" and "z" take a line of the status line's shape.
TEST_F(SendQueryTest, AStatusLineOnItsWayIsNoAnswerButToStatusAndReadOut) {
  const std::string status = "50.000,300,500,120.0,50.000,300,30.0,50.000";
  // Which line ends the wait shows in the answer: the status line, the reply 300 ms
  // later, or, for a query that waits out its whole 2.6 s, a later line 1.5 s after them.
  struct Case {
    const char* query;
    std::string reply;  // sent 300 ms after the status line; "" for none
    std::string expected;
    bool laterLine;  // the later line is sent
  };
  const Case cases[] = {
      {"z?", "11", "11", true},
      {"u?", "115200", "115200", true},
      // No reply: the line held before the query, not the status line, after the whole
      // wait.
      {"z?", "", "older line", false},
      {"m?", "", status, true},
      {"z", "", status, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " answered with '" + c.reply + "'");
    peer_.Write("older line\r");
    for (int i = 0; i < 200 && panel_.state.lastLine.Load() != "older line"; ++i) {
      std::this_thread::sleep_for(Ms(5));
    }
    panel_.view.RunPosted();
    panel_.state.bottomEchoRefresh = 5;
    std::thread unit([&] {
      request_ = peer_.Read(1000, 2);
      peer_.Write(status + "\r\n");
      std::this_thread::sleep_for(Ms(300));
      if (!c.reply.empty()) peer_.Write(c.reply + "\r\n");
      std::this_thread::sleep_for(Ms(kLaterMs));
      if (c.laterLine) peer_.Write(std::string(kLaterLine) + "\r");
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(panel_.commands.SendQuery(c.query), c.expected);
    if (!c.laterLine) {
      EXPECT_GE(MsSince(t0), 2550) << "the whole 2.6 s";
    }
    EXPECT_FALSE(panel_.state.queryPending.load());
    EXPECT_EQ(panel_.view.PostedCount(), 0u) << "the status line stays out of the boxes";
    EXPECT_EQ(panel_.state.bottomEchoRefresh.load(), 5);
    unit.join();
    // Whatever came after the query ended reaches the boxes as usual; let it land.
    std::this_thread::sleep_for(Ms(50));
    peer_.Read(50);
  }
}

TEST_F(SendQueryTest, NoReplyReturnsTheOldLineAfterTheFullWait) {
  peer_.Write("older line\r");
  for (int i = 0; i < 200 && panel_.state.lastLine.Load() != "older line"; ++i) {
    std::this_thread::sleep_for(Ms(5));
  }
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(panel_.commands.SendQuery("z?"), "older line");
  EXPECT_GE(MsSince(t0), 2550);  // 2.6 s
  EXPECT_FALSE(panel_.state.queryPending.load());
}

class BaudExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    ASSERT_TRUE(panel_.Open());
  }
  testing::SimBench bench_{3};
  PanelSide panel_;
};

TEST_F(BaudExchangeTest, BothDirectionsWithTheUnitFollowing) {
  sim::Simulator& unit = bench_.Sim();
  EXPECT_EQ(panel_.commands.SetInstrumentBaud(115200), 0);
  EXPECT_EQ(unit.JournalTexts(), (std::vector<std::string>{"u?", "u115200", "U"}));
  // The port's own rate changes between the two short pauses; the unit settles after "U".
  EXPECT_EQ(panel_.clock.Sleeps(), (std::vector<int>{25, 25, 150}));
  EXPECT_EQ(unit.Baud(), 115200);
  EXPECT_EQ(unit.Journal().back().baud, 115200) << "the confirmation came at the new rate";
  EXPECT_FALSE(panel_.state.queryPending.load());
  EXPECT_EQ(panel_.state.lastLine.Load(), "BAUD 115200");

  // Already at the target: "u?" alone, and status lines are shown again at once.
  unit.ClearJournal();
  panel_.clock.Clear();
  EXPECT_EQ(panel_.commands.SetInstrumentBaud(115200), 1);
  EXPECT_EQ(unit.JournalTexts(), (std::vector<std::string>{"u?"}));
  EXPECT_TRUE(panel_.clock.Sleeps().empty());
  EXPECT_FALSE(panel_.state.queryPending.load());
  panel_.commands.SendCommand("m?");
  for (int i = 0; i < 400 && panel_.view.PostedCount() == 0; ++i)
    std::this_thread::sleep_for(Ms(5));
  EXPECT_GT(panel_.view.RunPosted(), 0u);

  unit.ClearJournal();
  EXPECT_EQ(panel_.commands.SetInstrumentBaud(9600), 0);
  EXPECT_EQ(unit.JournalTexts(), (std::vector<std::string>{"u?", "u9600", "U"}));
  EXPECT_EQ(unit.Baud(), 9600);
}

}  // namespace
}  // namespace vorn::panel
