// The control panel against a simulated unit on a line as rough as a bench: replies in
// pieces, late stray bytes, an XOFF after each setting, a unit that stops reading. Every
// row states what the technician sees and that nothing was lost: the boxes show what the
// unit reports, after Reset and Open File too, and Quit saves those values; every command
// reaches the unit exactly once and whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panel/control_ids.h"
#include "panel/event_handler.h"
#include "panel/panel_engine.h"
#include "panel/settings_file.h"
#include "sim/simulator.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/handler_bench.h"

namespace vorn::panel {
namespace {

using Ms = std::chrono::milliseconds;
using Texts = std::vector<std::string>;
using testing::RecordingView;

enum class Outcome {
  Answered,  // every status line in the boxes, every command taken once
  Stalled,   // the unit stops reading after the first poll: the window stays responsive
};

struct LineCase {
  const char* name;
  std::vector<std::string> faults = {};
  int pieces = sim::kRandomPieces;
  bool wireSpeed = false;
  Outcome outcome = Outcome::Answered;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

const LineCase kCases[] = {
    {.name = "pieces"},
    {.name = "pieces4", .pieces = 4},
    // A status line is six or more reads.
    {.name = "pieces8", .pieces = 8},
    {.name = "wire", .wireSpeed = true},
    // AA BB 50 to 100 ms after every reply: the head of the next line.
    {.name = "stray", .faults = {"stray:2"}},
    {.name = "stray_wire", .faults = {"stray:2"}, .wireSpeed = true},
    // 0x13 after every setting and after "s": the head of the next line as well.
    {.name = "xoff", .faults = {"xoff"}},
    // Start-up (10 requests), the first poll and its fence are taken.
    {.name = "stall", .faults = {"stall:12"}, .outcome = Outcome::Stalled},
};

// The default unit's status line reports a 50 kHz input; a +10 % shift moves the period
// from 800 to 727 ticks.
constexpr const char* kShiftUpTenPercent = "fp73";

// The real clock, counting what the window's thread asks it to wait: its pauses and its
// waits for the line to take bytes. Those counts are the program's own, however long a
// busy machine takes to honour them.
class AskedWaitsClock : public Clock {
 public:
  void SleepMs(int ms) override {
    if (OnWindowThread()) sleptMs_ += ms;
    SystemClock().SleepMs(ms);
  }
  int64_t NowMs() override { return SystemClock().NowMs(); }
  bool WaitFor(const std::function<bool(int ms)>& wait, int ms) override {
    if (OnWindowThread()) waitedMs_ += ms;
    return wait(ms);
  }
  int SleptMs() const { return sleptMs_; }
  int WaitedMs() const { return waitedMs_; }
  void Clear() { sleptMs_ = waitedMs_ = 0; }

 private:
  bool OnWindowThread() const { return std::this_thread::get_id() == window_; }
  const std::thread::id window_ = std::this_thread::get_id();
  std::atomic<int> sleptMs_{0};
  std::atomic<int> waitedMs_{0};
};

class RealLinePanel : public ::testing::TestWithParam<LineCase> {
 protected:
  static sim::Options UnitOptions(const LineCase& c) {
    sim::Options o;
    o.faults = c.faults;
    o.pieces = c.pieces;
    o.wireSpeed = c.wireSpeed;
    return o;
  }

  std::string StartupFile() const { return (bench_.Ports().Root() / "VORN_7Q2C.ini").string(); }
  // What reached the unit since the last call (behind an "s" fence).
  Texts Received() { return testing::ReceivedSinceLast(bench_.Sim(), engine_.Commands()); }
  // How long the UI thread was held.
  static int64_t TimedMs(const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0).count();
  }
  // One poll tick; the status line it brings is shown once it has come (up to waitMs).
  int64_t Poll(int waitMs = 3000) {
    view_.RunPosted();
    const int64_t ms = TimedMs([&] { engine_.OnPollTimer(); });
    for (int waited = 0; view_.PostedCount() == 0 && waited < waitMs; waited += 5) {
      std::this_thread::sleep_for(Ms(5));
    }
    view_.RunPosted();
    return ms;
  }
  void Click(int id, bool checked) {
    view_.SetChecked(id, checked);
    handler_.OnCommand(id, kClickedCode);
  }
  PanelSettings Saved() const {
    PanelSettings saved;
    LoadSettingsFile(saved, StartupFile());
    return saved;
  }

  testing::SimBench bench_{15, UnitOptions(GetParam())};
  RecordingView view_;
  AskedWaitsClock clock_;
  PanelEngine engine_{view_, clock_, StartupFile()};
  PanelEventHooks hooks_;
  PanelEventHandler handler_{engine_, hooks_};
};

TEST_P(RealLinePanel, TechnicianSeesTheUnitsValuesAndNothingIsLost) {
  const LineCase& c = GetParam();
  ASSERT_TRUE(bench_.Started());
  sim::Simulator& unit = bench_.Sim();
  std::ofstream(StartupFile(), std::ios::binary) << "Commport = 15\r\nBottom_Depth = 40\r\n";
  const std::string script = (bench_.Ports().Root() / "shallow.scp").string();
  std::ofstream(script, std::ios::binary) << "Commport = 15\r\nBottom_Depth = 22.5\r\n";
  const std::string status = unit.StatusLine();
  const std::string frequency = status.substr(0, status.find(','));
  ASSERT_EQ(frequency, "50.000");

  ASSERT_TRUE(engine_.WindowStart({[](SerialPort&, PortChoice&) {
                                     ADD_FAILURE() << "the port dialog showed";
                                     return PortDialogEnd::kProgramEnded;
                                   },
                                   {}}));
  // Start-up ends in "s" itself, so it is waited for instead of fenced.
  EXPECT_EQ(bench_.JournalAtLeast(10),
            (Texts{"cf", "d400", "l255", "e", "D150", "L255", "u?", "u115200", "U", "s"}));
  unit.ClearJournal();
  EXPECT_EQ(unit.Baud(), 115200);

  // The first status line: every box as the unit reports it.
  const int64_t firstPollMs = Poll();
  EXPECT_EQ(view_.texts[kInputFrequencyBox], frequency);
  EXPECT_EQ(view_.texts[kBottomDepthBox], "40.0");
  EXPECT_DOUBLE_EQ(engine_.State().inputFrequency.load(), 50.0);
  EXPECT_EQ(engine_.State().bottomEchoRefresh.load(), 4) << "one count per status line";
  EXPECT_EQ(Received(), Texts{"m?"});

  if (c.outcome == Outcome::Stalled) {
    ASSERT_TRUE(unit.Stalled());
    // The first command after the stall waits out one byte's allowance (500 ms); from
    // then on the window stays responsive: a poll tick and Reset hold the UI thread no
    // longer than their own pauses (Reset: six times 100 ms), though nothing is taken.
    const int64_t stalledPollMs = Poll(500);
    clock_.Clear();
    const int64_t pollMs = Poll(500);
    EXPECT_EQ(clock_.SleptMs() + clock_.WaitedMs(), 0) << "the next poll tick waits for nothing";
    clock_.Clear();
    const int64_t resetMs = TimedMs([&] { handler_.OnCommand(kResetButton, kClickedCode); });
    EXPECT_EQ(clock_.SleptMs(), 6 * 100) << "Reset's own pauses";
    EXPECT_EQ(clock_.WaitedMs(), 0) << "no wait for a line that takes nothing";
    // The boxes keep what the unit last reported, which is what it still holds, and Quit
    // saves that.
    EXPECT_EQ(view_.texts[kInputFrequencyBox], frequency);
    EXPECT_EQ(view_.texts[kBottomDepthBox], "40.0");
    handler_.OnCommand(kQuitButton, kClickedCode);
    EXPECT_EQ(view_.endResult, 0);
    EXPECT_EQ(Saved().Bottom_Depth, "40.0");
    // Shutdown keeps its waits for the unanswered "u?" and "U" and the drain.
    const int64_t shutdownMs = TimedMs([&] { engine_.Shutdown(); });
    std::printf(
        "[ measure ] %s: first poll tick after the stall %lld ms, next %lld ms, Reset %lld ms, "
        "shutdown %lld ms\n",
        c.name, static_cast<long long>(stalledPollMs), static_cast<long long>(pollMs),
        static_cast<long long>(resetMs), static_cast<long long>(shutdownMs));
    EXPECT_FALSE(engine_.Port().IsOpen());
    EXPECT_TRUE(unit.JournalTexts().empty()) << "nothing more was taken, nothing doubled";
    return;
  }

  // Reset, then Open File: the unit's new values reach the boxes from the next status
  // line on, and Quit saves them.
  struct Step {
    const char* name;
    std::function<void()> change;
    Texts sent;
    const char* depth;  // shown and saved
  };
  const Step steps[] = {
      {"Reset",
       [&] { handler_.OnCommand(kResetButton, kClickedCode); },
       {"cf", "d300", "l255", "e", "D150", "L255"},
       "30.0"},
      {"Open File",
       [&] { ASSERT_TRUE(engine_.OpenScript(script)); },
       {"cf", "d225", "l255", "e", "D150", "L255"},
       "22.5"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(Received(), step.sent);
    ASSERT_EQ(engine_.State().bottomEchoRefresh.load(), 5);
    Poll();
    EXPECT_EQ(view_.texts[kInputFrequencyBox], frequency);
    EXPECT_EQ(view_.texts[kBottomDepthBox], step.depth);
    EXPECT_EQ(engine_.State().bottomEchoRefresh.load(), 4);
    EXPECT_EQ(Received(), Texts{"m?"});
    handler_.OnCommand(kQuitButton, kClickedCode);
    EXPECT_EQ(Saved().Bottom_Depth, step.depth);
  }

  // A setting that depends on the status line: the shift count from the input frequency.
  view_.SetText(kFreqShiftBox, "10");
  Click(kFreqShiftCheck, true);
  EXPECT_EQ(Received(), Texts{kShiftUpTenPercent});
  handler_.OnCommand(kQuitButton, kClickedCode);
  EXPECT_EQ(Saved().Freq_Shift, (std::array<std::string, 2>{"1", "10"}));

  const int64_t shutdownMs = TimedMs([&] { engine_.Shutdown(); });
  std::printf("[ measure ] %s: first poll tick %lld ms, shutdown %lld ms\n", c.name,
              static_cast<long long>(firstPollMs), static_cast<long long>(shutdownMs));
  EXPECT_EQ(unit.JournalTexts(), (Texts{"u?", "u9600", "U"}));
  EXPECT_EQ(unit.Baud(), 9600);
}

INSTANTIATE_TEST_SUITE_P(Faults, RealLinePanel, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorn::panel
