// The Update button's pulse capture and the cycle boxes, in the real window against the
// simulated test set.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <iostream>

#include "panel/control_ids.h"
#include "panel/number_format.h"
#include "panel/qt/cycle_graph.h"
#include "tests/panel_menu/panel_rig.h"

namespace vorn::panel {
namespace {

using Texts = std::vector<std::string>;
using testing::PanelRig;

// Periods in ticks of 25 ns, comma-separated.
std::string Periods(const std::vector<int>& ticks) {
  std::string out;
  for (int t : ticks) out += (out.empty() ? "" : ",") + std::to_string(t);
  return out;
}

struct CycleBoxes {
  std::string number, width, freq;
  bool operator==(const CycleBoxes&) const = default;
};
std::ostream& operator<<(std::ostream& os, const CycleBoxes& b) {
  return os << '{' << b.number << ", " << b.width << ", " << b.freq << '}';
}
CycleBoxes Boxes(PanelRig& rig) {
  return {rig.window.GetText(kCycleNumberBox), rig.window.GetText(kCycleWidthBox),
          rig.window.GetText(kCycleFreqBox)};
}

// Pure blue pixels on the graph, and the columns they span.
struct BlueInk {
  int pixels = 0, left = -1, right = -1;
};
BlueInk Blue(const QImage& canvas) {
  BlueInk ink;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (canvas.pixel(x, y) != qRgb(0, 0, 255)) continue;
      ++ink.pixels;
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

std::vector<std::string> Printed(const testing::GraphRecorder& view) {
  std::vector<std::string> out;
  for (const auto& call : view.Calls("print")) out.push_back(call.text);
  return out;
}

TEST(CaptureTest, ElevenCyclesAreDrawnAndCycleNoChoosesAmongThem) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  sim::Simulator& unit = rig.bench.Sim();
  unit.SetCaptureReply("11",
                       Periods({3300, 3200, 3100, 3000, 2900, 2800, 2700, 2600, 2500, 2400, 2300}));

  // Before any capture there is no cycle to show.
  unit.ClearJournal();
  rig.Enter(kCycleNumberBox, "5");
  EXPECT_EQ(Boxes(rig), (CycleBoxes{"5", "TB22", "TB23"}));
  EXPECT_TRUE(rig.view.calls.empty());

  rig.Click(kUpdateButton);
  EXPECT_EQ(rig.Sent(), (Texts{"z?", "z"}));
  EXPECT_EQ(Printed(rig.view), (Texts{"12KHZ", "17KHZ", "11cyc"}));
  const auto prints = rig.view.Calls("print");
  EXPECT_EQ(std::make_pair(prints[0].a, prints[0].b), std::make_pair(5.0, 15.0));
  EXPECT_EQ(std::make_pair(prints[1].a, prints[1].b), std::make_pair(5.0, 85.0));
  EXPECT_EQ(std::make_pair(prints[2].a, prints[2].b), std::make_pair(235.0, 15.0));
  const auto scales = rig.view.Calls("scale");
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_EQ(scales[0].c, 265);
  EXPECT_EQ(scales[0].b, 90);
  EXPECT_EQ(scales[1].a, 1);
  EXPECT_EQ(scales[1].c, 11);
  EXPECT_DOUBLE_EQ(scales[1].b, 40000.0 / 2300 + 1);
  EXPECT_DOUBLE_EQ(scales[1].d, 40000.0 / 3300 - 1);
  const auto lines = rig.view.Calls("line");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(std::make_pair(lines[0].a, lines[0].b), std::make_pair(1.0, 40000.0 / 3300));
  EXPECT_EQ(std::make_pair(lines[9].c, lines[9].d), std::make_pair(11.0, 40000.0 / 2300));
  // The line on the surface: blue, from the left edge to the right edge.
  const QImage& canvas = rig.window.Graph()->Canvas();
  const BlueInk ink = Blue(canvas);
  EXPECT_GT(ink.pixels, canvas.width() / 2);
  EXPECT_LE(ink.left, 1);
  EXPECT_GE(ink.right, canvas.width() - 2);

  EXPECT_EQ(Boxes(rig), (CycleBoxes{"1", "82.5", "12.1"}));
  EXPECT_TRUE(rig.window.IsEnabled(kUpdateButton));
  EXPECT_FALSE(rig.engine.State().captureBusy.load());

  // Enter in "Cycle No" chooses a cycle, limited to 1..11; nothing is sent or drawn.
  unit.ClearJournal();
  rig.view.calls.clear();
  const std::vector<std::pair<std::string, CycleBoxes>> chosen = {
      {"0", {"1", "82.5", "12.1"}},   {"-4", {"1", "82.5", "12.1"}},
      {"6", {"6", "70", "14.3"}},     {"99", {"11", "57.5", "17.4"}},
      {"abc", {"1", "82.5", "12.1"}}, {" 10.6", {"11", "57.5", "17.4"}},
  };
  for (const auto& [typed, boxes] : chosen) {
    rig.Enter(kCycleNumberBox, typed);
    EXPECT_EQ(Boxes(rig), boxes) << "typed " << typed;
  }
  EXPECT_TRUE(rig.Sent().empty());
  EXPECT_TRUE(rig.view.calls.empty());
}

// A count that stays at 10 or below: no read-out, nothing drawn, the last capture kept.
TEST(CaptureTest, ACountOfTenOrLessDrawsNothing) {
  struct Case {
    std::string count;
    size_t queries;
  };
  for (const Case& c : {Case{"5", 5}, Case{"10", 1}, Case{"junk", 5}}) {
    SCOPED_TRACE("count " + c.count);
    PanelRig rig;
    ASSERT_TRUE(rig.Start());
    sim::Simulator& unit = rig.bench.Sim();
    unit.SetCaptureReply(
        "12", Periods({4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 2000}));
    rig.Click(kUpdateButton);
    ASSERT_EQ(Boxes(rig), (CycleBoxes{"1", "100", "10"}));

    unit.SetCaptureReply(c.count, "1,2,3");
    unit.ClearJournal();
    rig.view.calls.clear();
    rig.Click(kUpdateButton);
    EXPECT_EQ(rig.Sent(), Texts(c.queries, "z?"));
    // However soon the unit answers, the counts are asked at least 150 ms apart: the
    // unit's journal has each request at the time its bytes came (its reader takes them
    // as they come, whatever else runs), so a busy machine only spaces them further. An
    // unpaced capture asks every 51 ms; 120 leaves room for a reader without real-time
    // priority.
    const auto journal = unit.Journal();
    for (size_t i = 1; i < journal.size(); ++i) {
      EXPECT_GE(journal[i].ms - journal[i - 1].ms, 120) << "query " << i + 1;
    }
    EXPECT_TRUE(rig.view.calls.empty());
    EXPECT_TRUE(rig.window.IsEnabled(kUpdateButton));
    EXPECT_FALSE(rig.engine.State().captureBusy.load());
    // Cycle No still chooses among the twelve cycles on the graph.
    rig.Enter(kCycleNumberBox, "12");
    EXPECT_EQ(Boxes(rig), (CycleBoxes{"12", "50", "20"}));
  }
}

// While the capture waits, timer ticks send nothing; polling resumes after it.
TEST(CaptureTest, NoStatusQueryWhileTheCaptureRuns) {
  testing::PumpingClock clock;
  PanelRig rig({.pollPeriodMs = 20, .clock = &clock});
  ASSERT_TRUE(rig.Start());
  sim::Simulator& unit = rig.bench.Sim();
  unit.SetCaptureReply("4", "");
  testing::ProcessEventsUntil([&] {
    const Texts sent = rig.Sent();
    return std::count(sent.begin(), sent.end(), "m?") >= 2;
  });

  // No status reply may still be on its way: a late line would answer the first "z?".
  rig.window.StopPollTimer();
  testing::ProcessEventsFor(100);
  unit.ClearJournal();
  rig.window.StartPollTimer(20);
  const int ticksBefore = rig.timerStarts;
  rig.Click(kUpdateButton);
  EXPECT_GT(rig.timerStarts - ticksBefore, 5) << "the timer ticked during the capture";
  EXPECT_EQ(rig.Sent(), Texts(5, "z?"));

  EXPECT_TRUE(testing::ProcessEventsUntil([&] {
    const Texts sent = rig.Sent();
    return std::count(sent.begin(), sent.end(), "m?") >= 2;
  }));
}

// The store holds 2,500 cycles; a period of 0 has no frequency; a period past the store
// does not count.
// Fractional periods: the range is taken from the frequencies as plotted, so every point
// lies inside the frame and the labels agree with "Cycle Freq.".
TEST(CaptureTest, FractionalPeriodsStayInsideTheFrame) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  // 7.5 and 8.5 ticks round to 8 (halves to even): 5,000 kHz each if the range were
  // taken from rounded periods, while cycle 1 is plotted at 5,333 kHz.
  rig.bench.Sim().SetCaptureReply("12",
                                  "7.5,8.5,9.5,10.5,11.5,12.5,13.5,14.5,15.5,16.5,3300.5,7.5");
  rig.Click(kUpdateButton);

  const PanelState& state = rig.engine.State();
  EXPECT_DOUBLE_EQ(state.cycleFreqMax, 40000.0 / 7.5);
  EXPECT_DOUBLE_EQ(state.cycleFreqMin, 40000.0 / 3300.5);
  EXPECT_EQ(Printed(rig.view), (Texts{"12KHZ", "5333KHZ", "12cyc"}));
  const auto scales = rig.view.Calls("scale");
  ASSERT_EQ(scales.size(), 2u);
  const double top = scales[1].b, bottom = scales[1].d;
  const auto lines = rig.view.Calls("line");
  ASSERT_EQ(lines.size(), 11u);
  for (const auto& line : lines) {
    for (double y : {line.b, line.d}) {
      EXPECT_LT(y, top) << "line from cycle " << line.a;
      EXPECT_GT(y, bottom) << "line from cycle " << line.a;
    }
  }
  // Cycle 1 is the top of the range, as "Cycle Freq." shows it.
  EXPECT_EQ(Boxes(rig), (CycleBoxes{"1", "0.188", "5333.3"}));
  EXPECT_DOUBLE_EQ(state.cycleFreq[1], state.cycleFreqMax);
  EXPECT_DOUBLE_EQ(state.cycleFreq[11], state.cycleFreqMin);
}

TEST(CaptureTest, ALongCaptureDrawsTheFirst2500AndAZeroPeriodLeavesAGap) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  sim::Simulator& unit = rig.bench.Sim();
  std::vector<int> ticks(2600, 3300);
  ticks[1] = 3100;
  ticks[2] = 0;       // cycle 3
  ticks[2549] = 100;  // cycle 2550: 400 kHz, beyond the store
  unit.SetCaptureReply("3000", Periods(ticks));

  const auto t0 = std::chrono::steady_clock::now();
  rig.Click(kUpdateButton);
  std::cout << "[ measure ] capture of 2,500 cycles: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - t0)
                   .count()
            << " ms\n";
  const PanelState& state = rig.engine.State();
  EXPECT_EQ(state.cycleCount, 2500);
  EXPECT_EQ(rig.window.StatusText(), "Capture cut to 2,500 of 3,000 cycles");
  EXPECT_EQ(Printed(rig.view), (Texts{"12KHZ", "13KHZ", "2500cyc"}));
  EXPECT_DOUBLE_EQ(state.cycleFreqMax, 40000.0 / 3100);
  EXPECT_EQ(state.cycleFreq[3], 0);
  const auto lines = rig.view.Calls("line");
  EXPECT_EQ(lines.size(), 2499u - 2u);  // not 2-3 nor 3-4
  EXPECT_TRUE(
      std::none_of(lines.begin(), lines.end(), [](const auto& l) { return l.a == 2 || l.a == 3; }));
  EXPECT_EQ(lines.back().c, 2500);
  EXPECT_EQ(Boxes(rig), (CycleBoxes{"1", "82.5", "12.1"}));

  rig.Enter(kCycleNumberBox, "3");
  EXPECT_EQ(Boxes(rig), (CycleBoxes{"3", "", ""}));
  rig.Enter(kCycleNumberBox, "2600");
  EXPECT_EQ(Boxes(rig), (CycleBoxes{"2500", "82.5", "12.1"}));

  // A count above the periods sent: the missing ones have no frequency either.
  unit.SetCaptureReply("12",
                       Periods({3300, 3200, 3100, 3000, 2900, 2800, 2700, 2600, 2500, 2400, 2300}));
  rig.view.calls.clear();
  rig.Click(kUpdateButton);
  EXPECT_EQ(rig.view.Calls("line").size(), 10u);
  EXPECT_EQ(Printed(rig.view), (Texts{"12KHZ", "17KHZ", "12cyc"}));
  rig.Enter(kCycleNumberBox, "12");
  EXPECT_EQ(Boxes(rig), (CycleBoxes{"12", "", ""}));
}

// A read-out longer than the reader's 17,999-byte line: 4,000 periods of 4 digits make
// 19,999 bytes. Its head holds the first 2,500 cycles, which are drawn.
TEST(CaptureTest, AReadOutLongerThanTheLineBufferDrawsItsFirst2500Cycles) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  sim::Simulator& unit = rig.bench.Sim();
  std::vector<int> ticks(4000);
  for (int i = 0; i < 4000; ++i) ticks[i] = 3000 + i % 700;
  const std::string readOut = Periods(ticks);
  ASSERT_GT(readOut.size(), static_cast<size_t>(kMaxLineBytes));
  unit.SetCaptureReply("4000", readOut);

  unit.ClearJournal();
  rig.Click(kUpdateButton);
  EXPECT_EQ(rig.Sent(), (Texts{"z?", "z"}));
  const PanelState& state = rig.engine.State();
  ASSERT_EQ(state.cycleCount, 2500);
  EXPECT_EQ(Printed(rig.view), (Texts{"11KHZ", "13KHZ", "2500cyc"}));
  for (int i : {1, 700, 2499, 2500}) {
    EXPECT_DOUBLE_EQ(state.cycleFreq[i], 40000.0 / ticks[i - 1]) << "cycle " << i;
  }
  EXPECT_EQ(rig.view.Calls("line").size(), 2499u);
  rig.Enter(kCycleNumberBox, "2500");
  EXPECT_EQ(Boxes(rig).number, "2500");
  EXPECT_EQ(Boxes(rig).freq, MaskedText(40000.0 / ticks[2499], "###.#"));

  // The line after the read-out splits as usual: polling shows the unit's status again.
  rig.engine.OnPollTimer();
  EXPECT_TRUE(testing::ProcessEventsUntil([&] {
    const std::string status = unit.StatusLine();
    return rig.window.GetText(kInputFrequencyBox) == status.substr(0, status.find(','));
  }));
}

}  // namespace
}  // namespace vorn::panel
