// The reader thread: its exact line splitting (a table over LineSplitter), and the
// thread itself against a raw pty peer standing in for the instrument.

#include "panel/reply_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <mutex>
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
      {"XON, XOFF and other bytes that are not text are removed; TAB stays",
       {{"\x13\x13 12", false, "", " 12"},
        {"\xAA\xBB.5,\t1\x11\x7F\x01\r", true, " 12.5,\t1", ""}}},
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

TEST(LineSplitter, KeepsTheHeadOfALineLongerThanItsBuffer) {
  LineSplitter splitter;
  // A read longer than the chunk keeps its first 8499 bytes.
  splitter.Feed(std::string(9000, 'a'));
  EXPECT_EQ(splitter.Gathered().size(), 8499u);
  splitter.Feed(std::string(9000, 'b'));
  EXPECT_EQ(splitter.Gathered().size(), 16998u);
  // Past 17,999 bytes the rest of the line is discarded up to its CR, which completes
  // the line's head; what follows the CR in the same read splits as usual.
  EXPECT_TRUE(splitter.Feed(std::string(2000, 'c') + "\rnext"));
  const std::string head = std::string(8499, 'a') + std::string(8499, 'b') + std::string(1001, 'c');
  EXPECT_TRUE(splitter.CurrentLine() == head) << splitter.CurrentLine().size();
  EXPECT_EQ(splitter.Gathered(), "next");
  EXPECT_TRUE(splitter.Feed("\r"));
  EXPECT_EQ(splitter.CurrentLine(), "next");

  // 20,000 bytes with no CR in pieces of 8 bytes: nothing completes, the buffer stays
  // at its limit; the CR after them completes the head, the next line is whole.
  const std::string endless = [] {
    std::string text;
    for (int i = 0; text.size() < 20000; ++i) text += std::to_string(i % 10);
    return text;
  }();
  for (size_t at = 0; at < endless.size(); at += 8) {
    ASSERT_FALSE(splitter.Feed(endless.substr(at, 8))) << at;
  }
  EXPECT_EQ(splitter.Gathered().size(), 17999u);
  EXPECT_EQ(splitter.CurrentLine(), "next") << "no line completed by the endless text";
  EXPECT_TRUE(splitter.Feed("\r\n50.000,1,2,3,4,5,6,7\r\n"));
  EXPECT_EQ(splitter.CurrentLine(), "50.000,1,2,3,4,5,6,7");
  EXPECT_TRUE(splitter.Feed("tail\r"));
  EXPECT_EQ(splitter.CurrentLine(), "tail");

  // The LFs of a long line take no room; a line of exactly 17,999 bytes is kept whole.
  std::string exact;
  for (int i = 0; i < 17999; ++i) exact += (i % 3 == 0 ? "\nx" : "y");
  for (size_t at = 0; at < exact.size(); at += 8000) splitter.Feed(exact.substr(at, 8000));
  EXPECT_TRUE(splitter.Feed("\r"));
  EXPECT_EQ(splitter.CurrentLine().size(), 17999u);
  EXPECT_EQ(splitter.CurrentLine().find('\n'), std::string_view::npos);
}

// The clock of the reader and its port: records every wait for input (whether input
// ended it, whether the reader had been told to quit when it began) and every pause. A
// patient clock makes each wait kPatientMs long, so a wait that input did not end shows
// as one that ran out.
class ReaderClock : public Clock {
 public:
  static constexpr int kPatientMs = 5000;
  struct Wait {
    bool patient;
    bool afterQuit;
    short revents;  // -1 while it lasts
  };
  explicit ReaderClock(const PanelState& state) : state_(state) {}
  void SleepMs(int ms) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(ms);
    }
    SystemClock().SleepMs(ms);
  }
  int64_t NowMs() override { return SystemClock().NowMs(); }
  short PollInput(LineHandle line, int ms) override {
    const bool patient = patient_.load();
    size_t at = 0;
    {
      std::lock_guard lock(mutex_);
      at = waits_.size();
      waits_.push_back({patient, state_.quitRequested.load(), -1});
    }
    const short revents = Clock::PollInput(line, patient ? kPatientMs : ms);
    std::lock_guard lock(mutex_);
    waits_[at].revents = revents;
    return revents;
  }
  void SetPatient(bool patient) { patient_ = patient; }
  std::vector<Wait> Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  std::vector<int> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  const PanelState& state_;
  std::atomic<bool> patient_{false};
  mutable std::mutex mutex_;
  std::vector<Wait> waits_;
  std::vector<int> sleeps_;
};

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
  ReaderClock clock_{state_};
  SerialPort port_{PanelProfile, state_.portChoice, clock_};
  ReplyReader reader_{port_, state_, view_, clock_};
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

  EXPECT_EQ(state_.bottomEchoRefresh.load(), 4);
}

// Writes `bytes` to the panel in pieces of `piece` bytes, `gapMs` apart, as a UART's
// FIFO trigger or a USB adapter's packets deliver a reply.
void WriteInPieces(const vorn::testing::PtyPeer& peer, const std::string& bytes, size_t piece,
                   int gapMs) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    peer.Write(bytes.substr(at, piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
}

TEST_F(ReaderThread, AStatusLineInPiecesIsHandledOnce) {
  state_.bottomEchoRefresh = 5;
  peer_.Write("40.000,1,2,3,4,5,40.0,50.0\r\n");
  ASSERT_TRUE(WaitForPosts(1));
  view_.RunPosted();
  ASSERT_EQ(state_.bottomEchoRefresh.load(), 4);

  // 45 bytes in 8-byte pieces, 3 ms apart: six reads, one line.
  const std::string line = "50.000,300.0,500.0,120.0,0.0,0.0,30.0,50.0";
  WriteInPieces(peer_, line + "\r\n", 8, 3);
  ASSERT_TRUE(WaitForLastLine(line));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(view_.RunPosted(), 1u) << "one status handling for the whole line";
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 3);
  EXPECT_EQ(view_.texts[kBottomDepthBox], "30.0");

  // The pieces of a reply while a query waits end the wait once, with the whole line.
  state_.queryPending = true;
  state_.replyArrived.Clear();
  WriteInPieces(peer_, "11", 1, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(state_.replyArrived.IsSet()) << "a piece is no reply";
  EXPECT_EQ(state_.lastLine.Load(), line);
  peer_.Write("\r\n");
  ASSERT_TRUE(state_.replyArrived.WaitFor(2000));
  EXPECT_EQ(state_.lastLine.Load(), "11");
  EXPECT_EQ(view_.PostedCount(), 0u);
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 3);
}

TEST_F(ReaderThread, ALineWithNoCrWithinTheBufferKeepsItsHead) {
  // 20,000 bytes with no CR (the unit streaming garbage at another rate, a runaway
  // read-out): nothing completes and no box changes while it lasts...
  std::string endless;
  for (int i = 0; endless.size() < 20000; ++i) endless += std::to_string(i) + ',';
  endless.resize(20000);
  peer_.Write(endless);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(state_.replyArrived.IsSet());
  EXPECT_EQ(view_.PostedCount(), 0u);
  // ...its CR completes the first 17,999 bytes as one line, and the status line after it
  // reaches the boxes.
  peer_.Write("\r\n");
  ASSERT_TRUE(WaitForLastLine(endless.substr(0, 17999)));
  peer_.Write("52.000,1,2,3,4,5,6,7\r\n");
  ASSERT_TRUE(WaitForLastLine("52.000,1,2,3,4,5,6,7"));
  ASSERT_TRUE(WaitForPosts(1));
  EXPECT_EQ(view_.RunPosted(), 1u) << "the head is no status line";
  EXPECT_EQ(view_.texts[kInputFrequencyBox], "52.000");
}

TEST_F(ReaderThread, NoBoxChangesWhileAQueryWaits) {
  state_.bottomEchoRefresh = 5;
  state_.queryPending = true;
  state_.replyArrived.Clear();
  peer_.Write("60.000,1,2,3,4,5,6,7\r\n");
  ASSERT_TRUE(WaitForLastLine("60.000,1,2,3,4,5,6,7"));
  EXPECT_TRUE(state_.replyArrived.IsSet());
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 5);
  EXPECT_DOUBLE_EQ(state_.inputFrequency.load(), 0.0);
  // The next line, once no query waits, is handled: the reader has long finished with the
  // first, and it is the only one that reached the boxes.
  state_.queryPending = false;
  peer_.Write("61.000,1,2,3,4,5,6,7\r\n");
  ASSERT_TRUE(WaitForPosts(1));
  EXPECT_EQ(view_.RunPosted(), 1u);
  EXPECT_EQ(view_.texts[kInputFrequencyBox], "61.000");
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 4);
}

TEST_F(ReaderThread, WakesAtOnceAndEndsWithinAnIdleWait) {
  // Idle in a wait that would last kPatientMs, then a line: input ends that wait, and
  // the reader reads at once, with no pause.
  clock_.SetPatient(true);
  const auto patientWaits = [this] {
    size_t n = 0;
    for (const ReaderClock::Wait& w : clock_.Waits()) n += w.patient ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 1000 && patientWaits() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(patientWaits(), 1u);
  peer_.Write("ok\r");
  ASSERT_TRUE(state_.replyArrived.WaitFor(2 * ReaderClock::kPatientMs));
  EXPECT_EQ(state_.lastLine.Load(), "ok");
  // The wait the reader is in now, if it is a patient one, ends on the next line.
  clock_.SetPatient(false);
  peer_.Write("next\r");
  ASSERT_TRUE(WaitForLastLine("next"));
  for (const ReaderClock::Wait& w : clock_.Waits()) {
    if (w.patient) {
      EXPECT_EQ(w.revents, kLineInput);
    }
  }
  EXPECT_TRUE(clock_.Sleeps().empty());

  // Stopping ends the wait in progress and starts none after it.
  reader_.Stop();
  EXPECT_FALSE(reader_.Running());
  EXPECT_TRUE(state_.quitRequested.load());
  for (const ReaderClock::Wait& w : clock_.Waits()) EXPECT_FALSE(w.afterQuit);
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
