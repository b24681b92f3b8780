// File, "Run Test Plan...": the sequence of the logic with a scripted face, and the Qt
// face's dialogs driven in the real window offscreen, against the simulated test set.

#include "panel/plan_menu.h"

#include <gtest/gtest.h>

#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <fstream>

#include "panel/control_ids.h"
#include "panel/qt/plan_dialog.h"
#include "tests/panel_menu/panel_rig.h"
#include "tests/support/csv_read.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using testing::Answer;
using testing::ModalDriver;
using testing::PanelRig;
using testing::Type;

// Every call of the logic, written down; answers as scripted.
class ScriptedPlanWindow : public PlanWindow {
 public:
  // Each AskYesNo takes the front of answers, so the deque needs one entry per Ask in the plan, in
  // order; an empty planFile or a nullopt sounder ends the run at that question, as the
  // refused-plan test shows.
  std::string planFile;
  std::optional<std::string> sounder;
  std::deque<std::optional<bool>> answers;
  std::string reportFile;
  Texts calls;

  // Every overridden call appends one text to calls, so a test checks the whole order of the
  // dialogue with a single comparison of the list.
  std::string AskPlanFileName() override {
    calls.push_back("plan?");
    return planFile;
  }
  std::optional<std::string> AskSounderId(const std::string& question) override {
    calls.push_back("sounder? " + question);
    return sounder;
  }
  void ShowMessage(const std::string& text) override { calls.push_back("message " + text); }
  // Title and rows are folded into one entry joined by " | ", so the list of steps is checked as
  // one string.
  void ShowSteps(const std::string& title, const Texts& rows) override {
    std::string call = "steps " + title;
    for (const std::string& row : rows) call += " | " + row;
    calls.push_back(call);
  }
  void ShowStepRow(size_t index, const std::string& text) override {
    calls.push_back("row " + std::to_string(index) + " " + text);
  }
  void ShowRunState(const std::string& text) override { calls.push_back("state " + text); }
  // StopPressed is not written down and always returns false: a scripted run is never stopped and
  // never shows up in calls.
  bool StopPressed() override { return false; }
  std::optional<bool> AskYesNo(const std::string& question) override {
    calls.push_back("ask " + question);
    const std::optional<bool> a = answers.front();
    answers.pop_front();
    return a;
  }
  // Only the folder of the suggested name is kept, so the expected list checks that the report is
  // offered beside the plan whatever the name itself is.
  std::string AskReportFileName(const std::string& suggested) override {
    calls.push_back("report? " + fs::path(suggested).parent_path().string());
    return reportFile;
  }
  void RunEnded() override { calls.push_back("ended"); }
  void Finished() override { calls.push_back("finished"); }
};

class PlanMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.Start());
    // Plans and reports go under the ports root, in a folder made here before any test writes a
    // plan.
    folder_ = rig_.bench.Ports().Root() / "plans";
    fs::create_directories(folder_);
  }
  fs::path Plan(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return folder_ / name;
  }

  PanelRig rig_;
  fs::path folder_;
};

TEST_F(PlanMenuTest, TheRunShowsEachStepAsksAndOffersTheReportBesideThePlan) {
  ScriptedPlanWindow w;
  // Step 1 sets the bottom and asks one question; Step 3 sets nothing and only checks the period,
  // which is why answers holds one value and only one key is sent.
  w.planFile = Plan("bench.vtp",
                    "Title = Bench\n[Step 1]\nBottom_Depth = 40\nSettle_Seconds = 0\n"
                    "Measure_Seconds = 1\nCheck_Frequency = 49 , 51\nAsk = Bottom at 40 ft?\n"
                    "[Step 3]\nSettle_Seconds = 0\nMeasure_Seconds = 1\nCheck_Period = 400 , 450\n")
                   .string();
  w.sounder = "SN 9";
  // The one scripted yes answers "Bottom at 40 ft?", giving "answer yes PASS" on row 0.
  w.answers = {true};
  w.reportFile = (folder_ / "sn9.csv").string();
  // Cleared so that Sent holds what the run sends, apart from a late "s" from the start-up.
  rig_.ClearSent();
  RunTestPlanFromMenu(rig_.engine, w);

  // Frequency 50.00 lies in 49-51 and passes, but period 500.0 lies outside 400-450 and fails, so
  // the verdict is FAILED even though Step 1 passed.
  EXPECT_EQ(w.calls,
            (Texts{"plan?", std::string("sounder? ") + kSounderIdQuestion,
                   "steps Bench | Step 1  Frequency; 1 question | Step 3  Period",
                   "state Running...", "row 0 Step 1  setting...", "row 0 Step 1  settling...",
                   "row 0 Step 1  measuring...", "row 0 Step 1  asking...", "ask Bottom at 40 ft?",
                   "row 0 Step 1  Frequency 50.00 kHz 49-51 PASS, answer yes PASS",
                   "row 1 Step 3  setting...", "row 1 Step 3  settling...",
                   "row 1 Step 3  measuring...", "row 1 Step 3  Period 500.0 ms 400-450 FAIL",
                   "state Verdict: FAILED", "ended", "report? " + folder_.string(), "finished"}));
  // After the start-up's "s" (which may reach the journal late): the model query, the step's
  // one key, one status query a step.
  const Texts sent = rig_.Sent();
  // "i?" marks where the plan begins; everything before it may only be the start-up's "s", which
  // the next check counts.
  const auto plan = std::find(sent.begin(), sent.end(), "i?");
  // Bottom_Depth 40 goes out as "d400", then one "m?" for each of the two steps.
  EXPECT_EQ(Texts(plan, sent.end()), (Texts{"i?", "d400", "m?", "m?"}));
  EXPECT_EQ(std::count(sent.begin(), plan, "s"), plan - sent.begin());
  const auto rows = vorn::testing::ReadCsv(folder_ / "sn9.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][1], "sounder=SN 9");
  EXPECT_EQ(rows[0][2], "port=COM15");
  EXPECT_TRUE(fs::exists(folder_ / "sn9.html"));
  // The main window's boxes showed the live values meanwhile.
  testing::ProcessEventsFor(50);
  EXPECT_EQ(rig_.window.GetText(kInputFrequencyBox), "50.000");
  EXPECT_EQ(rig_.window.TrackPos(kBottomDepthTrack), 400);
}

TEST_F(PlanMenuTest, ARefusedPlanSaysWhyAndACancelEndsWithNothingSent) {
  // Events run first so that late start-up sends are already in before, and the final comparison
  // sees only what these three runs sent.
  testing::ProcessEventsFor(50);
  const Texts before = rig_.Sent();
  ScriptedPlanWindow refused;
  refused.planFile = Plan("bad.vtp", "[Step 1]\nCheck_Volts = 5\n").string();
  RunTestPlanFromMenu(rig_.engine, refused);
  EXPECT_EQ(refused.calls,
            (Texts{"plan?", "message Test plan refused:\n" + refused.planFile +
                                ":2: Check_Volts needs a low and a high limit in V p-p: low , "
                                "high (here \"5\")"}));

  ScriptedPlanWindow noFile;
  // planFile left empty: the run stops after the plan question.
  RunTestPlanFromMenu(rig_.engine, noFile);
  EXPECT_EQ(noFile.calls, Texts{"plan?"});

  ScriptedPlanWindow noSounder;
  // sounder left as nullopt: the run stops after the sounder question, before any key is sent.
  noSounder.planFile = Plan("ok.vtp", "[Step 1]\nBottom_Depth = 40\n").string();
  RunTestPlanFromMenu(rig_.engine, noSounder);
  EXPECT_EQ(noSounder.calls.size(), 2u);  // the plan, the sounder: nothing more
  testing::ProcessEventsFor(50);
  EXPECT_EQ(rig_.Sent(), before);
}

// The Qt face: the menu item, the open dialog, the input box, the Yes/No box, the save
// dialog, then the steps dialog with its results until Close.
TEST_F(PlanMenuTest, TheWindowsDialogsRunAPlanFromTheFileMenu) {
  const fs::path plan = Plan("face.vtp",
                             "Title = Face\n[Step 1]\nSettle_Seconds = 0\nMeasure_Seconds = 1\n"
                             "Check_Width = 200 , 400\nAsk = Is it <b>fine</b>?\n");
  std::string question;
  Texts rows;
  std::string state;
  // The steps follow the modals in the order the face opens them: open dialog, input box, Yes/No
  // box, save dialog, steps dialog.
  ModalDriver driver(&rig_.window,
                     {Type(QString::fromStdString(plan.string())),
                      [](QWidget* modal) {
                        auto* input = qobject_cast<QInputDialog*>(modal);
                        if (input == nullptr) return false;
                        input->setTextValue(QStringLiteral("SN 10"));
                        // Accept is queued so the input box closes from its own event loop after
                        // this step has returned.
                        QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
                        return true;
                      },
                      Answer(QMessageBox::Yes, &question),
                      Type(QString::fromStdString((folder_ / "face.csv").string())),
                      [&](QWidget* modal) {
                        // Returns false for any modal that is not the steps dialog; the button
                        // already reads Close, as the run has ended when the step reads the rows.
                        auto* steps = dynamic_cast<PlanStepsDialog*>(modal);
                        if (steps == nullptr) return false;
                        for (int i = 0; i < steps->Rows()->count(); ++i) {
                          rows.push_back(steps->Rows()->item(i)->text().toStdString());
                        }
                        state = steps->State()->text().toStdString();
                        EXPECT_EQ(steps->StopButton()->text().toStdString(), "Close");
                        steps->StopButton()->click();
                        return true;
                      }});
  rig_.Menu(kRunTestPlanMenu);
  EXPECT_TRUE(driver.Done());
  // The question reaches the Yes/No box with its tags as written.
  EXPECT_EQ(question, "Is it <b>fine</b>?");
  // Width 300 lies in 200-400, and Yes answers the question, so the only step passes.
  EXPECT_EQ(rows, Texts{"Step 1  Width 300 us 200-400 PASS, answer yes PASS"});
  EXPECT_EQ(state, "Verdict: PASSED");
  const auto csv = vorn::testing::ReadCsv(folder_ / "face.csv");
  // One step gives one row fewer than the two-step run's five.
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[0][1], "sounder=SN 10");
}

}  // namespace
}  // namespace vorn::panel
