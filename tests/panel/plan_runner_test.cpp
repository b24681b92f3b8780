// A test plan's run against the simulated test set: the journal gives the bytes each step
// sends, a recording clock (which does not sleep) its pauses and waits.

#include "panel/plan_runner.h"

#include <gtest/gtest.h>

#include <deque>

#include "panel/apply_settings.h"
#include "panel/control_ids.h"
#include "panel/reply_reader.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"

namespace vorn::panel {
namespace {

using Texts = std::vector<std::string>;
using testing::RecordingClock;
using testing::RecordingView;

class ScriptedQuestions : public PlanQuestions {
 public:
  explicit ScriptedQuestions(std::deque<std::optional<bool>> answers)
      : answers_(std::move(answers)) {}
  std::optional<bool> AskYesNo(const std::string& question) override {
    asked.push_back(question);
    std::optional<bool> a = answers_.front();
    answers_.pop_front();
    return a;
  }
  Texts asked;

 private:
  std::deque<std::optional<bool>> answers_;
};

TestPlan PlanOf(const std::string& text) {
  std::string error;
  std::optional<TestPlan> plan = ReadTestPlan(text, "run.vtp", error);
  EXPECT_TRUE(plan) << error;
  return plan.value_or(TestPlan{});
}

class PlanRunnerTest : public ::testing::Test {
 protected:
  explicit PlanRunnerTest(sim::Options options = {}) : bench_(5, std::move(options)) {}
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    state_.portChoice.portText = "5";
    ASSERT_TRUE(port_.OpenPort());
    reader_.Start();
    // The window's settings in force, as start-up leaves them; the plan starts from them.
    ApplySettings(settings_, state_, view_, commands_, clock_);
    bench_.JournalAtLeast(6);
    bench_.Sim().ClearJournal();
    clock_.Clear();
  }
  void TearDown() override { reader_.Stop(); }

  PlanRun Run(const TestPlan& plan, PlanQuestions& questions, const PlanRunHooks& hooks = {}) {
    return RunTestPlan(plan, settings_, state_, view_, commands_, clock_, questions, hooks);
  }

  testing::SimBench bench_;
  PanelState state_;
  PanelSettings settings_;
  RecordingView view_;
  RecordingClock clock_{false};
  SerialPort port_{PanelProfile, state_.portChoice};
  CommandSet commands_{port_, state_, clock_};
  ReplyReader reader_{port_, state_, view_};
};

// Each step sends only what it names, in ApplySettings' order with 100 ms after each, then
// one status query a second while it settles and measures; the checks are judged on what
// came, the questions asked after the measuring.
TEST_F(PlanRunnerTest, AStepSendsOnlyItsKeysInOrderThenPollsEachSecond) {
  const TestPlan plan = PlanOf(
      "Title = Run\n"
      "[Step 1]\n"
      "Freq_Shift = 1 , 10\n"  // written first, sent last
      "Fish_Reply_Level = 50\n"
      "Bottom_Depth = 45\n"
      "Settle_Seconds = 1\n"
      "Measure_Seconds = 2\n"
      "Check_Frequency = 49 , 51\n"
      "Check_Width = 200 , 400\n"
      "Ask = Does it show 45 ft?\n"
      "[Step 2]\n"
      "Width_Stretch = 0 , 5\n"
      "Bottom_Depth = 10\n"  // above the fish at 15: the fish comes up with it
      "Settle_Seconds = 0\n"
      "Measure_Seconds = 1\n"
      "Check_Volts = 0 , 100\n");
  ScriptedQuestions questions({true});
  std::vector<std::pair<size_t, PlanRunHooks::Phase>> phases;
  std::vector<int> stepsDone;
  PlanRunHooks hooks;
  hooks.phase = [&](size_t i, PlanRunHooks::Phase p) { phases.emplace_back(i, p); };
  hooks.stepDone = [&](const StepOutcome& s) { stepsDone.push_back(s.number); };
  const PlanRun run = Run(plan, questions, hooks);

  // fp: 50 kHz shifted by +10 % is 40000/50 = 800 ticks less 40000/55 = 727.27 -> 727.
  // Without a status line yet, one poll first gives the frequency the shift counts on.
  const Texts expected = {"m?", "d450", "L255", "fp73", "m?", "m?",
                          "m?", "d100", "D100", "g0",   "m?"};
  EXPECT_EQ(bench_.JournalAtLeast(expected.size()), expected);
  EXPECT_EQ(clock_.Sleeps(),
            (std::vector<int>{100, 100, 100, 1000, 1000, 1000, 100, 100, 100, 1000}));

  using P = PlanRunHooks::Phase;
  EXPECT_EQ(phases, (std::vector<std::pair<size_t, P>>{{0, P::kSetting},
                                                       {0, P::kSettling},
                                                       {0, P::kMeasuring},
                                                       {0, P::kAsking},
                                                       {1, P::kSetting},
                                                       {1, P::kSettling},
                                                       {1, P::kMeasuring}}));
  EXPECT_EQ(stepsDone, (std::vector<int>{1, 2}));
  EXPECT_EQ(questions.asked, Texts{"Does it show 45 ft?"});

  EXPECT_EQ(run.end, PlanEnd::kCompleted);
  ASSERT_EQ(run.steps.size(), 2u);
  ASSERT_EQ(run.steps[0].checks.size(), 2u);
  // The unit measures the sounder's 50 kHz, 300 us, 500 ms, 120 V p-p.
  EXPECT_EQ(run.steps[0].checks[0].values, (std::vector<double>{50.0, 50.0}));
  EXPECT_TRUE(run.steps[0].checks[0].pass);
  EXPECT_EQ(run.steps[0].checks[1].values, (std::vector<double>{300.0, 300.0}));
  EXPECT_TRUE(run.steps[0].checks[1].pass);
  ASSERT_EQ(run.steps[0].asks.size(), 1u);
  EXPECT_EQ(run.steps[0].asks[0].answer, PlanAnswer::kYes);
  ASSERT_EQ(run.steps[1].checks.size(), 1u);
  EXPECT_EQ(run.steps[1].checks[0].values, (std::vector<double>{120.0}));
  EXPECT_FALSE(run.steps[1].checks[0].pass);
  EXPECT_EQ(VerdictOf(run), PlanVerdict::kFailed);

  // The window shows the step's settings, which the next step starts from.
  EXPECT_EQ(settings_.Bottom_Depth, "10");
  EXPECT_EQ(settings_.Fish_Depth, "10");
  EXPECT_EQ(view_.TrackPos(kBottomDepthTrack), 100);
  EXPECT_FALSE(view_.IsChecked(kPeriodStretchCheck));
  EXPECT_EQ(state_.freqShift, 10);
  // Every status line also went to the boxes, as the window's poll does.
  EXPECT_EQ(state_.statusLinesShown.load(), 5u);
}

// A stop ends the run before its next step; the steps done stay, the one under way is
// dropped.
TEST_F(PlanRunnerTest, AStopEndsTheRunWithTheStepsDone) {
  const TestPlan plan = PlanOf(
      "[Step 1]\nSettle_Seconds = 0\nMeasure_Seconds = 1\nCheck_Period = 400 , 600\n"
      "[Step 2]\nBottom_Depth = 40\nSettle_Seconds = 2\nMeasure_Seconds = 1\n"
      "Check_Period = 400 , 600\n"
      "[Step 3]\nBottom_Depth = 50\n");
  ScriptedQuestions questions({});
  int waitsSeen = 0;
  PlanRunHooks hooks;
  // Asked after each wait: the stop comes at the end of step 2's first second of settling.
  hooks.stopRequested = [&] { return ++waitsSeen > 1 && clock_.Sleeps().size() >= 3; };
  const PlanRun run = Run(plan, questions, hooks);
  EXPECT_EQ(run.end, PlanEnd::kStopped);
  ASSERT_EQ(run.steps.size(), 1u);
  EXPECT_EQ(run.steps[0].number, 1);
  EXPECT_TRUE(run.steps[0].checks[0].pass);
  EXPECT_EQ(VerdictOf(run), PlanVerdict::kIncomplete);
  // Step 2's settings went out; its first second of settling ended in the stop, before
  // its status query.
  EXPECT_EQ(bench_.JournalAtLeast(2), (Texts{"m?", "d400"}));
  EXPECT_EQ(clock_.Sleeps(), (std::vector<int>{1000, 100, 1000}));
}

TEST_F(PlanRunnerTest, AQuestionNotAskedIsRecordedAsSuch) {
  const TestPlan plan =
      PlanOf("[Step 1]\nSettle_Seconds = 0\nMeasure_Seconds = 1\nAsk = One?\nAsk = Two?\n");
  ScriptedQuestions questions({std::nullopt, false});
  const PlanRun run = Run(plan, questions);
  ASSERT_EQ(run.steps.size(), 1u);
  ASSERT_EQ(run.steps[0].asks.size(), 2u);
  EXPECT_EQ(run.steps[0].asks[0].answer, PlanAnswer::kNotAsked);
  EXPECT_EQ(run.steps[0].asks[1].answer, PlanAnswer::kNo);
  EXPECT_EQ(questions.asked, (Texts{"One?", "Two?"}));
}

TEST_F(PlanRunnerTest, TheModelComesFromTheIdentifyQuery) {
  EXPECT_EQ(UnitModelText(commands_), "VORN7Q_2C");
  EXPECT_EQ(bench_.JournalAtLeast(1), Texts{"i?"});
}

sim::Options SilentUnit() {
  sim::Options o;
  o.faults = {"silent"};
  return o;
}

class PlanRunnerLostTest : public PlanRunnerTest {
 protected:
  PlanRunnerLostTest() : PlanRunnerTest(SilentUnit()) {}
};

// A unit that answers no status query three times in a row is lost: the run ends there.
TEST_F(PlanRunnerLostTest, ThreeUnansweredPollsLoseTheUnitAndEndTheRun) {
  const TestPlan plan = PlanOf(
      "[Step 1]\nSettle_Seconds = 1\nMeasure_Seconds = 5\nCheck_Period = 400 , 600\n"
      "[Step 2]\nBottom_Depth = 40\n");
  ScriptedQuestions questions({});
  const PlanRun run = Run(plan, questions);
  EXPECT_EQ(run.end, PlanEnd::kUnitLost);
  EXPECT_TRUE(run.steps.empty());
  EXPECT_EQ(VerdictOf(run), PlanVerdict::kIncomplete);
  EXPECT_EQ(bench_.JournalAtLeast(3), (Texts{"m?", "m?", "m?"}));
  EXPECT_EQ(clock_.Sleeps(), (std::vector<int>{1000, 1000, 1000}));
}

}  // namespace
}  // namespace vorn::panel
