// The reader thread: its exact line splitting (a table over LineSplitter), and the
// thread itself against a raw pty peer standing in for the instrument.

#include "panel/reply_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

#include "panel/control_ids.h"
#include "tests/panel/recording_view.h"
#include "tests/support/temp_ports.h"

namespace vorn::panel {
namespace {

using namespace std::string_literals;
using testing::RecordingView;

TEST(LineSplitter, SplitsReadsIntoLines) {
  struct Read {
    std::string bytes;
    bool sawCr;
    std::string current;   // the line handed on after this read
    std::string gathered;  // waiting for its CR
  };
  struct Case {
    const char* name;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"two lines in one read: only the second is kept",
       {{"first\r\nsecond\r\n", true, "second", ""}}},
      {"a line split over two reads: the previous line again, then the new one",
       {{"old\r", true, "old", ""},
        {"new li", false, "old", "new li"},
        {"ne\r", true, "new line", ""}}},
      {"NUL ends the read: the bytes after it are lost",
       {{"ab\0cd\r"s, false, "", "ab"}, {"ef\r", true, "abef", ""}}},
      {"CR LF, LF CR, bare CR end a line; a bare LF is removed",
       {{"a\r\n", true, "a", ""},
        {"b\n\r", true, "b", ""},
        {"c\r", true, "c", ""},
        {"d\ne", false, "c", "de"},
        {"\r", true, "de", ""}}},
      {"an empty line is a line", {{"x\r\r", true, "", ""}}},
      {"text after the last CR waits", {{"1\r2\r3", true, "2", "3"}}},
  };
  for (const Case& c : cases) {
    LineSplitter splitter;
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const Read& r = c.reads[i];
      EXPECT_EQ(splitter.Feed(r.bytes), r.sawCr) << c.name << ", read " << i + 1;
      EXPECT_EQ(splitter.CurrentLine(), r.current) << c.name << ", read " << i + 1;
      EXPECT_EQ(splitter.Gathered(), r.gathered) << c.name << ", read " << i + 1;
    }
  }
}

TEST(LineSplitter, KeepsBuffersFixedAndRecoversFromAnEndlessLine) {
  LineSplitter splitter;
  // A read longer than the chunk keeps its first 8499 bytes.
  splitter.Feed(std::string(9000, 'a'));
  EXPECT_EQ(splitter.Gathered().size(), 8499u);
  splitter.Feed(std::string(9000, 'b'));
  EXPECT_EQ(splitter.Gathered().size(), 16998u);
  // Reaching 17,999 bytes with no CR: that text can never become a line, so it goes...
  splitter.Feed(std::string(2000, 'c') + "\r");
  EXPECT_EQ(splitter.Gathered().size(), 0u);
  EXPECT_EQ(splitter.CurrentLine(), "");
  // ...and the lines after it split as usual.
  EXPECT_TRUE(splitter.Feed("tail\rnext\r"));
  EXPECT_EQ(splitter.CurrentLine(), "next");
  // A long line that fits is kept whole.
  const std::string longLine(17000, 'x');
  EXPECT_FALSE(splitter.Feed(longLine.substr(0, 8000)));
  EXPECT_FALSE(splitter.Feed(longLine.substr(8000, 8000)));
  EXPECT_TRUE(splitter.Feed(longLine.substr(16000) + "\r"));
  EXPECT_TRUE(splitter.CurrentLine() == longLine) << splitter.CurrentLine().size();
}

// The reader thread on a port whose other end the test writes as the instrument.
class ReaderThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ports_.Link(3, peer_.SlavePath());
    state_.portChoice.portText = "3";
    ASSERT_TRUE(port_.OpenPort());
    reader_.Start();
  }

  // Waits (bounded) until the reader has stored `line`.
  bool WaitForLastLine(const std::string& line) {
    for (int i = 0; i < 300; ++i) {
      if (state_.lastLine.Load() == line) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool WaitForPosts(size_t n) {
    for (int i = 0; i < 300 && view_.PostedCount() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return view_.PostedCount() >= n;
  }

  vorn::testing::TempPorts ports_;
  vorn::testing::PtyPeer peer_;
  PanelState state_;
  RecordingView view_;
  SerialPort port_{PanelProfile, state_.portChoice};
  ReplyReader reader_{port_, state_, view_};
};

TEST_F(ReaderThread, StatusLinesReachTheBoxesThroughTheUiQueue) {
  state_.bottomEchoRefresh = 5;
  peer_.Write("50.000,300.0,500.0,120.0,0.0,0.0,30.0,50.0\r\n");
  ASSERT_TRUE(WaitForPosts(1));
  EXPECT_TRUE(view_.texts.empty());
  view_.RunPosted();
  EXPECT_EQ(view_.texts[kInputFrequencyBox], "50.000");
  EXPECT_EQ(view_.texts[kBottomLevelBox], "50.0");
  EXPECT_DOUBLE_EQ(state_.inputFrequency.load(), 50.0);
  EXPECT_TRUE(state_.replyArrived.IsSet());

  // Half a line: the previous line is handed on again, and counts the refresh down.
  peer_.Write("51.0");
  ASSERT_TRUE(WaitForPosts(1));
  view_.RunPosted();
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 3);
  peer_.Write("00,1,2,3,4,5,6,7\r");
  ASSERT_TRUE(WaitForLastLine("51.000,1,2,3,4,5,6,7"));
  ASSERT_TRUE(WaitForPosts(1));
  view_.RunPosted();
  EXPECT_EQ(view_.texts[kInputFrequencyBox], "51.000");
}

TEST_F(ReaderThread, NoBoxChangesWhileAQueryWaits) {
  state_.bottomEchoRefresh = 5;
  state_.queryPending = 1;
  state_.replyArrived.Clear();
  peer_.Write("60.000,1,2,3,4,5,6,7\r\n");
  ASSERT_TRUE(WaitForLastLine("60.000,1,2,3,4,5,6,7"));
  EXPECT_TRUE(state_.replyArrived.IsSet());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(view_.PostedCount(), 0u);
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 5);
  EXPECT_DOUBLE_EQ(state_.inputFrequency.load(), 0.0);
}

TEST_F(ReaderThread, WakesAtOnceAndEndsWithinAnIdleWait) {
  // Idle for a while, then a line: it is read without waiting out a 100 ms poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto sent = std::chrono::steady_clock::now();
  peer_.Write("ok\r");
  ASSERT_TRUE(state_.replyArrived.WaitFor(2000));
  const auto wake = std::chrono::steady_clock::now() - sent;
  std::cout << "[ measure ] idle reader to replyArrived: "
            << std::chrono::duration_cast<std::chrono::microseconds>(wake).count() << " us\n";

  const auto stop = std::chrono::steady_clock::now();
  reader_.Stop();
  EXPECT_FALSE(reader_.Running());
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(1000));
  EXPECT_EQ(state_.quitRequested.load(), 1);
}

TEST_F(ReaderThread, AHungUpLineKeepsTheIdleCadence) {
  // The instrument's end goes away (adapter pulled, simulator stopped): the line then
  // reports readiness with nothing to read, which must not turn the reader into a spin.
  peer_.CloseMaster();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::clock_t cpu0 = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  std::cout << "[ measure ] CPU on a hung-up line over 500 ms: " << cpuMs << " ms\n";
  EXPECT_LT(cpuMs, 250);
  reader_.Stop();
  EXPECT_FALSE(reader_.Running());
}

}  // namespace
}  // namespace vorn::panel
