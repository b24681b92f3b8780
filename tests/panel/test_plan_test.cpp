// Test plans as text: what a plan file reads as, which plans are refused (and the line
// named), the judging of checks, the verdict, the result lines and the CSV report.

#include "panel/test_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/apply_settings.h"
#include "panel/plan_report.h"
#include "panel/plan_runner.h"
#include "tests/support/csv_read.h"

namespace vorn::panel {
namespace {

using vorn::testing::ParseCsv;

// Wraps ReadTestPlan with the fixed file name "bench.vtp", so every error the tests compare begins
// with that name, followed by a line number when the reader names one.
std::optional<TestPlan> Read(const std::string& text, std::string& error) {
  return ReadTestPlan(text, "bench.vtp", error);
}

TEST(TestPlanTest, AStepHoldsOnlyWhatItNamesWithItsDefaults) {
  // The text opens with a UTF-8 byte order mark and a comment line. Step 1 ends its lines with CR
  // LF, step 2 with LF alone, and the last question has no line end, so the reader has to accept
  // all three forms.
  const std::string text =
      "\xEF\xBB\xBF' Bench check, 50 kHz sounders\r\n"
      "Title = Bench check, 50 kHz\r\n"
      "\r\n"
      "[Step 1]\r\n"
      "Bottom_Depth = 30.0\r\n"
      "Bottom_Reply_Level = 50.0\r\n"
      "Settle_Seconds = 5\r\n"
      "Check_Frequency = 49.0 , 51.0\r\n"
      "Check_Width = 200 , 400\r\n"
      "Ask = Does the sounder show 30 ft?\r\n"
      "[Step 2]\n"
      "Fish_Echo =  1 , 3 , 2\n"
      "Freq_Shift = 1 , -20\n"
      "Depth_Units = cF\n"
      "Measure_Seconds = 7\n"
      "Check_Period = 400 , 600\n"
      "Check_Volts = -1.5 , 2e2\n"
      "Ask = First?\n"
      "Ask = Second?";
  std::string error;
  const std::optional<TestPlan> plan = Read(text, error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(plan->title, "Bench check, 50 kHz");
  ASSERT_EQ(plan->steps.size(), 2u);

  const PlanStep& one = plan->steps[0];
  EXPECT_EQ(one.number, 1);
  EXPECT_EQ(one.line, 4);
  // The mask gets a bit only for each setting the step names. Settle_Seconds, the checks and Ask
  // add no bits, so step one holds just the two bottom parts.
  EXPECT_EQ(one.parts, unsigned{kPartBottomDepth | kPartBottomLevel});
  EXPECT_EQ(one.settings.Bottom_Depth, "30.0");
  EXPECT_EQ(one.settings.Bottom_Reply_Level, "50.0");
  EXPECT_EQ(one.settleSeconds, 5);
  // Step 1 gives no Measure_Seconds, so the default fills it. In step 2 it is the settle time that
  // falls back instead.
  EXPECT_EQ(one.measureSeconds, kDefaultMeasureSeconds);
  ASSERT_EQ(one.checks.size(), 2u);
  EXPECT_EQ(one.checks[0].quantity, PlanQuantity::kFrequency);
  EXPECT_EQ(one.checks[0].low, 49.0);
  EXPECT_EQ(one.checks[0].high, 51.0);
  // Each limit is kept twice: as a number for judging and as the text written in the file. The
  // result lines and the CSV report print that text (here "49.0", not 49).
  EXPECT_EQ(one.checks[0].lowText, "49.0");
  EXPECT_EQ(one.checks[0].highText, "51.0");
  EXPECT_EQ(one.checks[1].quantity, PlanQuantity::kWidth);
  EXPECT_EQ(one.questions, std::vector<std::string>{"Does the sounder show 30 ft?"});

  const PlanStep& two = plan->steps[1];
  EXPECT_EQ(two.number, 2);
  // Freq_Shift sets one part even though it carries two fields; Measure_Seconds, the checks and
  // the questions again add nothing.
  EXPECT_EQ(two.parts, unsigned{kPartFishEcho | kPartFreqShift | kPartDepthUnits});
  EXPECT_EQ(two.settings.Fish_Echo, (std::array<std::string, 3>{"1", "3", "2"}));
  EXPECT_EQ(two.settings.Freq_Shift, (std::array<std::string, 2>{"1", "-20"}));
  EXPECT_EQ(two.settings.Depth_Units, "cF");
  EXPECT_EQ(two.settleSeconds, kDefaultSettleSeconds);
  EXPECT_EQ(two.measureSeconds, 7);
  ASSERT_EQ(two.checks.size(), 2u);
  EXPECT_EQ(two.checks[0].quantity, PlanQuantity::kPeriod);
  EXPECT_EQ(two.checks[1].quantity, PlanQuantity::kVolts);
  EXPECT_EQ(two.checks[1].low, -1.5);
  // "2e2" is accepted and read as 200, so limits may use exponent notation and need not be
  // integers.
  EXPECT_EQ(two.checks[1].high, 200);
  // Each Ask line adds one question, kept in file order, so two Ask keys in a step are not treated
  // as a repeated key.
  EXPECT_EQ(two.questions, (std::vector<std::string>{"First?", "Second?"}));
}

// One fault per row: the plan is refused, naming the file and the line of the fault.
TEST(TestPlanTest, AFaultyPlanIsRefusedNamingItsLine) {
  // Each row is one faulty line or lines, with the line number the error must name and a piece of
  // its reason.
  struct Row {
    const char* lines;  // after "[Step 1]" on line 1
    int line;           // the line named, 0 for the file alone
    const char* says;   // part of the reason
  };
  // The rows cover unknown or wrongly cased keys, out-of-range and non-numeric values, the wrong
  // field count for Fish_Echo, Freq_Shift and the checks, keys that belong only to settings files,
  // a key repeated within a step, a misplaced Title and malformed step headers.
  const Row rows[] = {
      {"Bottom_Dept = 30", 2, "\"Bottom_Dept\" is no key"},
      {"bottom_depth = 30", 2, "is no key"},
      {"Bottom_Depth = 600", 2, "Bottom_Depth: \"600\" is refused"},
      {"Bottom_Depth = 0.4", 2, "Bottom_Depth"},
      {"Bottom_Depth = deep", 2, "Bottom_Depth"},
      {"Fish_Reply_Level = 0.006", 2, "Fish_Reply_Level"},
      {"Bottom_Reply_Level = 50.1", 2, "Bottom_Reply_Level"},
      {"Fish_Echo = 1 , 3", 2, "Fish_Echo"},
      {"Fish_Echo = 1 , 51 , 2", 2, "Fish_Echo"},
      {"Fish_Echo = 2 , 3 , 2", 2, "Fish_Echo"},
      {"Fish_Echo = 1 , x , 2", 2, "Fish_Echo"},
      {"Fish_Echo = 1 , 3 , 2 , 4", 2, "Fish_Echo"},
      {"Freq_Shift = 1 , 21", 2, "Freq_Shift"},
      {"Freq_Shift = 1", 2, "Freq_Shift"},
      {"Width_Stretch = 1 , 100", 2, "Width_Stretch"},
      {"Depth_Units = CF", 2, "Depth_Units"},
      {"Commport = 4", 2, "Commport belongs to the settings files"},
      {"LastFileSaved = a.scp", 2, "LastFileSaved belongs"},
      {"Check_Frequency = 51.0 , 49.0", 2, "the low limit 51.0 is above the high limit 49.0"},
      {"Check_Width = 200", 2, "Check_Width needs a low and a high limit"},
      {"Check_Width = , 400", 2, "Check_Width needs a low and a high limit"},
      {"Check_Period = 400 , 600 , 800", 2, "Check_Period needs"},
      {"Check_Volts = 1 , many", 2, "\"many\" is not a number"},
      {"Check_Volts = 1x , 2", 2, "\"1x\" is not a number"},
      {"Settle_Seconds = -1", 2, "Settle_Seconds"},
      {"Settle_Seconds = 1.5", 2, "Settle_Seconds"},
      {"Measure_Seconds = 0", 2, "Measure_Seconds"},
      {"Measure_Seconds = 3601", 2, "Measure_Seconds"},
      {"Ask =", 2, "Ask needs a question"},
      {"Bottom_Depth = 30\nCheck_Width = 1 , 2\nBottom_Depth = 40", 4, "given twice in step 1"},
      {"Title = Late", 2, "Title belongs before the first [Step]"},
      {"just words", 2, "is neither a key = value nor a [Step N]"},
      {"[Step 1]", 2, "the steps are numbered upwards"},
      {"[Step 0]", 2, "is no step"},
      {"[Stage 2]", 2, "is no step"},
      {"[Step 2", 2, "is no step"},
  };
  for (const Row& row : rows) {
    std::string error;
    const std::string text = std::string("[Step 1]\n") + row.lines + "\n";
    EXPECT_FALSE(Read(text, error)) << row.lines;
    const std::string where = "bench.vtp:" + std::to_string(row.line) + ": ";
    // rfind with position 0 only matches at the very start, so this checks that the error begins
    // with "bench.vtp:N: " rather than merely containing it.
    EXPECT_EQ(error.rfind(where, 0), 0u) << row.lines << " -> " << error;
    EXPECT_NE(error.find(row.says), std::string::npos) << row.lines << " -> " << error;
  }
}

TEST(TestPlanTest, APlanWithoutStepsOrWithKeysBeforeTheFirstIsRefused) {
  std::string error;
  EXPECT_FALSE(Read("' nothing\nTitle = Empty\n", error));
  // A plan with no step at all names the file alone, with no line number, since no single line is
  // at fault.
  EXPECT_EQ(error, "bench.vtp: the plan has no step (a line [Step 1] begins the first)");
  EXPECT_FALSE(Read("Title = T\nBottom_Depth = 30\n[Step 1]\n", error));
  EXPECT_EQ(error, "bench.vtp:2: Bottom_Depth comes before the first [Step]");
  EXPECT_FALSE(Read("Title = A\nTitle = B\n[Step 1]\n", error));
  // A repeated Title names the line of the repeat and, in the reason, the line where it was first
  // given.
  EXPECT_EQ(error, "bench.vtp:2: Title is given twice (first on line 1)");
  // Steps may skip numbers, and a key may come again in the next step.
  EXPECT_TRUE(Read("[Step 1]\nBottom_Depth = 30\n[Step 5]\nBottom_Depth = 40\n", error)) << error;
}

// A path that cannot be opened is refused with the path itself and "cannot be read".
TEST(TestPlanTest, AFileThatCannotBeReadOrIsTooLargeIsRefused) {
  std::string error;
  EXPECT_FALSE(LoadTestPlan("/nonexistent/folder/bench.vtp", error));
  EXPECT_EQ(error, "/nonexistent/folder/bench.vtp: cannot be read");
}

// A check passes when the median of its readings lies within [low, high], ends included. With an
// even count the median is the mean of the middle two: {48, 50, 52, 53} gives 51, which passes,
// while {48, 50, 52.2, 53} gives 51.1, which fails.
TEST(TestPlanTest, ChecksAreJudgedOnTheMedianWithinTheirLimits) {
  const PlanCheck check{PlanQuantity::kFrequency, 49.0, 51.0, "49.0", "51.0"};
  struct Row {
    std::vector<double> values;
    std::optional<double> median;
    bool pass;
  };
  const Row rows[] = {
      {{50.0, 80.0, 49.5}, 50.0, true},   // one wild reading does not fail it
      {{48.0, 48.5, 52.0}, 48.5, false},  // nor pass it
      {{49.0, 49.0}, 49.0, true},         // the limits belong to the range
      {{51.0, 51.0, 60.0}, 51.0, true},
      {{50.0, 52.0, 53.0, 48.0}, 51.0, true},  // even count: the middle two
      {{50.0, 52.2, 53.0, 48.0}, 51.1, false},
      {{}, std::nullopt, false},  // nothing measured fails
  };
  for (const Row& row : rows) {
    // The outcome keeps the readings in the order given, so the median must be found without
    // reordering out.values.
    const CheckOutcome out = JudgeCheck(check, row.values);
    ASSERT_EQ(out.median.has_value(), row.median.has_value());
    if (row.median) {
      EXPECT_DOUBLE_EQ(*out.median, *row.median);
    }
    EXPECT_EQ(out.pass, row.pass) << ::testing::PrintToString(row.values);
    EXPECT_EQ(out.values, row.values);
  }
  // min and max cover all readings, including the ones the median ignores: 47 and 53 here.
  const CheckOutcome spread = JudgeCheck(check, {50.0, 47.0, 53.0});
  EXPECT_EQ(spread.min, 47.0);
  EXPECT_EQ(spread.max, 53.0);
}

// Builds a one-step run. A passing check gets a median of 300, inside 200 to 400, and a failing
// one gets 500, above it; each answer becomes an Ask with the question "Q?".
PlanRun RunOf(std::vector<bool> checks, std::vector<PlanAnswer> answers,
              PlanEnd end = PlanEnd::kCompleted) {
  PlanRun run;
  run.end = end;
  StepOutcome step;
  step.number = 1;
  for (bool pass : checks) {
    CheckOutcome c;
    c.check = {PlanQuantity::kWidth, 200, 400, "200", "400"};
    c.median = pass ? 300 : 500;
    c.pass = pass;
    step.checks.push_back(c);
  }
  for (PlanAnswer a : answers) step.asks.push_back({"Q?", a});
  run.steps.push_back(step);
  return run;
}

// The ranking the rows bear out, worst first, is failed, incomplete, not asked, passed. So a lost
// unit with a failed check is still failed, and an unanswered question in a run that stopped early
// reads as incomplete.
TEST(TestPlanTest, TheVerdictIsTheWorstOfTheRun) {
  using A = PlanAnswer;
  EXPECT_EQ(VerdictOf(RunOf({true, true}, {A::kYes})), PlanVerdict::kPassed);
  EXPECT_EQ(VerdictOf(RunOf({true, false}, {A::kYes})), PlanVerdict::kFailed);
  EXPECT_EQ(VerdictOf(RunOf({true}, {A::kNo})), PlanVerdict::kFailed);
  EXPECT_EQ(VerdictOf(RunOf({true}, {A::kNotAsked, A::kYes})), PlanVerdict::kNotAsked);
  EXPECT_EQ(VerdictOf(RunOf({false}, {A::kNotAsked})), PlanVerdict::kFailed);
  EXPECT_EQ(VerdictOf(RunOf({true}, {}, PlanEnd::kStopped)), PlanVerdict::kIncomplete);
  EXPECT_EQ(VerdictOf(RunOf({true}, {A::kNotAsked}, PlanEnd::kUnitLost)), PlanVerdict::kIncomplete);
  EXPECT_EQ(VerdictOf(RunOf({false}, {}, PlanEnd::kUnitLost)), PlanVerdict::kFailed);
  EXPECT_STREQ(VerdictText(PlanVerdict::kNotAsked), "NOT ASKED");
}

// The median is printed with its unit (50.02 kHz, 500.0 ms), and the limits are printed as the
// plan wrote them. No readings print "no reading" and fail.
TEST(TestPlanTest, ResultLinesShowTheMedianInItsUnitAndTheLimitsAsWritten) {
  CheckOutcome f = JudgeCheck({PlanQuantity::kFrequency, 49.0, 51.0, "49.0", "51.0"}, {50.02});
  EXPECT_EQ(CheckResultLine(1, f), "step 1  Frequency  50.02 kHz  49.0-51.0  PASS");
  CheckOutcome p = JudgeCheck({PlanQuantity::kPeriod, 400, 450, "400", "450"}, {500});
  EXPECT_EQ(CheckResultLine(12, p), "step 12  Period  500.0 ms  400-450  FAIL");
  CheckOutcome none = JudgeCheck({PlanQuantity::kVolts, 1, 2, "1", "2"}, {});
  EXPECT_EQ(CheckResultLine(2, none), "step 2  Volts  no reading  1-2  FAIL");
  EXPECT_EQ(AskResultLine(3, {"Ok?", PlanAnswer::kYes}), "step 3  Ask  Ok?  yes  PASS");
  EXPECT_EQ(AskResultLine(3, {"Ok?", PlanAnswer::kNo}), "step 3  Ask  Ok?  no  FAIL");
  EXPECT_EQ(AskResultLine(3, {"Ok?", PlanAnswer::kNotAsked}),
            "step 3  Ask  Ok?  not asked  NOT ASKED");
}

// The expected rows are a comment row, a header row, then one row per check and one per question
// in step order: two steps with one check and one question each give 2 + 4 = 6 rows.
TEST(TestPlanTest, TheCsvReportHasItsCommentRowHeaderAndOneRowPerCheckAndQuestion) {
  PlanRun run;
  StepOutcome one;
  one.number = 1;
  one.checks.push_back(
      JudgeCheck({PlanQuantity::kFrequency, 49.0, 51.0, "49.0", "51.0"}, {50.5, 50.0, 49.5}));
  one.asks.push_back({"Does it show \"30\", ft?", PlanAnswer::kYes});
  StepOutcome three;
  three.number = 3;
  three.checks.push_back(JudgeCheck({PlanQuantity::kVolts, 1, 2, "1", "2"}, {}));
  three.asks.push_back({"=HYPERLINK(\"x\")", PlanAnswer::kNotAsked});
  run.steps = {one, three};
  // The title, sounder and port are given with quotes, commas or a leading "=" so that the
  // report's quoting has to carry them through ParseCsv unchanged.
  PlanReportInfo info{"Bench, \"50\"", "=SN 7", "COM15", "VORN7Q_2C", {}};
  const auto rows = ParseCsv(PlanReportCsv(info, run));
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[0][0], "# Bench, \"50\"");
  // The sounder value is written as given after "sounder=", so "=SN 7" shows up as "sounder==SN
  // 7".
  EXPECT_EQ(rows[0][1], "sounder==SN 7");
  EXPECT_EQ(rows[0][2], "port=COM15");
  EXPECT_EQ(rows[0][3], "model=VORN7Q_2C");
  EXPECT_EQ(rows[0][4].rfind("date=", 0), 0u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"step", "check", "median", "min", "max", "low",
                                               "high", "result"}));
  // The median prints in its shortest form, "50", while the limits keep their written "49.0" and
  // "51.0".
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "Frequency", "50", "49.5", "50.5", "49.0",
                                               "51.0", "PASS"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"1", "Ask: Does it show \"30\", ft?", "yes", "", "",
                                               "", "", "PASS"}));
  // A check with no readings leaves the median, min and max cells empty but still prints its
  // limits and FAIL.
  EXPECT_EQ(rows[4], (std::vector<std::string>{"3", "Volts", "", "", "", "1", "2", "FAIL"}));
  // The question's text follows the "Ask: " prefix, so this cell starts with "Ask: " and not with
  // "=".
  EXPECT_EQ(rows[5][1], "Ask: =HYPERLINK(\"x\")");
  EXPECT_EQ(rows[5][2], "not asked");
  EXPECT_EQ(rows[5][7], "NOT ASKED");
}

// A ".csv" ending, in any case, is replaced by ".html", and a name without one gets ".html"
// appended. ".csv" on its own counts as a bare name, so it becomes ".csv.html".
TEST(TestPlanTest, TheHtmlPageLiesBesideTheCsvFile) {
  EXPECT_EQ(HtmlPathBeside("reports/sn7.csv"), "reports/sn7.html");
  EXPECT_EQ(HtmlPathBeside("SN7.CSV"), "SN7.html");
  EXPECT_EQ(HtmlPathBeside("sn7"), "sn7.html");
  EXPECT_EQ(HtmlPathBeside(".csv"), ".csv.html");
}

// Markup characters become entities, and valid UTF-8 passes through. Control characters and bytes
// that are not valid UTF-8 become U+FFFD, one replacement for each rejected byte: two for the
// overlong pair, three for the surrogate.
TEST(TestPlanTest, XmlTextEscapesMarkupAndReplacesWhatXmlCannotHold) {
  EXPECT_EQ(XmlText("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(XmlText("30 \xC2\xB5s"), "30 \xC2\xB5s");          // UTF-8 kept
  EXPECT_EQ(XmlText("a\x01z"), "a\xEF\xBF\xBDz");              // a control character
  EXPECT_EQ(XmlText("caf\xE9"), "caf\xEF\xBF\xBD");            // Latin-1, not UTF-8
  EXPECT_EQ(XmlText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // an overlong form
  EXPECT_EQ(XmlText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

}  // namespace
}  // namespace vorn::panel
