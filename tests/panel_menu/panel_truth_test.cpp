// The window against a unit that does not do what it should: silent from the start, a
// settings file that cannot be written, a change of port to a second unit and back, a port
// that does not exist. One table in the real window (offscreen) with the program's clock,
// whose waits keep the window answering: each row says what the status bar's link part
// showed, read from the window, what each unit heard (its journal), and what the settings
// file holds in the end.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "panel/control_ids.h"
#include "panel/settings_file.h"
#include "tests/panel_menu/panel_rig.h"
#include "ui/qt/port_dialog.h"
#include "ui/qt/window_clock.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using testing::Answer;
using testing::ModalDriver;
using testing::PanelRig;
using testing::ProcessEventsUntil;

constexpr int kSecondPort = 14;
// Longest a row waits for the window to show something: a silent unit's start-up takes
// about 9 s of waits for replies that do not come.
constexpr int kLongWaitMs = 20000;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Texts Head(Texts texts, size_t n) {
  if (texts.size() > n) texts.resize(n);
  return texts;
}

// What the window tells a unit at its start-up with the defaults.
const Texts kDefaultSettings = {"cf", "d300", "l255", "e", "D150", "L255"};
const Texts kToFullSpeed = {"u?", "u115200", "U", "s"};
const Texts kClosing = {"u?", "u9600", "U"};
Texts Then(Texts head, const Texts& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct Truth {
  WindowClock clock;
  std::unique_ptr<PanelRig> rig;
  std::unique_ptr<sim::Simulator> second;
  fs::path file;

  // The status bar's link part as the window shows it.
  std::string Link() const {
    auto* label = rig->window.StatusBar()->findChild<QLabel*>(QStringLiteral("link"));
    return label != nullptr ? label->text().toStdString() : std::string();
  }
  // Runs the window's events until the link part starts with `prefix`.
  bool LinkShows(const std::string& prefix, int timeoutMs = kLongWaitMs) {
    return ProcessEventsUntil([&] { return Link().rfind(prefix, 0) == 0; }, timeoutMs);
  }
  // Right after a port's start-up exchange: "starting", or, on a busy machine where the
  // first status line has already come, that line's time; never another port's state.
  bool StartingOrHeard(const std::string& port) const {
    const std::string link = Link();
    return link == port + " \u00b7 starting" ||
           link.rfind(port + " \u00b7 115200 \u00b7 last line ", 0) == 0;
  }
  bool Stale() const { return rig->window.IsStale(kInputFrequencyBox); }
  // Waits (bounded) until the second unit's journal holds n entries.
  Texts SecondJournal(size_t n) {
    ProcessEventsUntil([&] { return second->JournalTexts().size() >= n; });
    return second->JournalTexts();
  }
  // "Comm Port" with a dialog that answers from a script: a port text for OK, "" for
  // CANCEL. It closes the open port first, as the dialog does in menu mode.
  void CommPort(Texts answers) {
    auto left = std::make_shared<Texts>(std::move(answers));
    rig->choosePort = [left](SerialPort& port, PortChoice& choice) {
      port.ClosePort();
      if (left->empty()) return PortDialogEnd::kClosed;
      const std::string answer = left->front();
      left->erase(left->begin());
      if (answer.empty()) {
        CancelFromMenu(choice);
        return PortDialogEnd::kCancel;
      }
      choice.portText = answer;
      return PortDialogEnd::kOk;
    };
    rig->Menu(kCommPortMenu);
  }
  // "Comm Port" with the real dialog, worked by `steps` as the operator would.
  void CommPortInDialog(std::vector<ModalDriver::Step> steps) {
    rig->choosePort = MakeChoosePort({rig->window.ClientArea(), kPanelPortDialogOffset, {}, {}});
    ModalDriver driver(&rig->window, std::move(steps));
    rig->Menu(kCommPortMenu);
    EXPECT_TRUE(driver.Done()) << "the dialog's steps were all taken";
  }
  void StartSecondUnit() {
    second = std::make_unique<sim::Simulator>();
    ASSERT_TRUE(second->Start());
    ASSERT_TRUE(second->Publish(rig->bench.Ports().Folder().string(), kSecondPort));
  }
};

struct TruthCase {
  const char* name;
  std::vector<std::string> faults;  // the unit's on COM15
  // The settings file's path ("" for the usual one in the private folder).
  std::string startupFile;
  // Whether the file holds SavedBefore at the start (else there is none: the defaults).
  bool savedFile;
  std::function<void(Truth&)> act;
};

void PrintTo(const TruthCase& c, std::ostream* out) { *out << c.name; }

// The settings file as the panel writes it, with the bottom at 125.0 ft and its level at
// 21.08 mV: a Quit that keeps these writes the same bytes again.
std::string SavedBefore(const std::string& path) {
  PanelSettings s;
  LoadDefaults(s);
  s.Bottom_Depth = "125.0";
  s.Bottom_Reply_Level = "21.08";
  s.Fish_Depth = "15";
  s.LastFileLoaded = path;
  s.LastFileSaved = path;
  return SettingsFileText(s, false, false, false);
}

const TruthCase kCases[] = {
    // No status line ever comes: the boxes the unit fills hold nothing of it, and Quit
    // keeps the file's values instead of writing them empty.
    {"quit_with_a_silent_unit",
     {"silent"},
     "",
     true,
     [](Truth& t) {
       EXPECT_EQ(t.Link(), "COM15 \u00b7 starting");
       EXPECT_TRUE(t.Stale());
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 no reply since "));
       EXPECT_TRUE(t.Stale());
       const std::string before = ReadFile(t.file);
       t.rig->Click(kQuitButton);
       EXPECT_FALSE(t.rig->window.isVisible()) << "Quit ended the window";
       EXPECT_EQ(ReadFile(t.file), before) << "the file keeps its values, byte for byte";
     }},
    // Quit cannot write the file: the window asks, Cancel (the default) keeps it open with
    // its link part, OK ends it.
    {"quit_with_a_file_that_cannot_be_written",
     {},
     // No file can be made there, not even by root.
     "/proc/vorn7q-no-such-folder/VORN_7Q2C.ini",
     false,
     [](Truth& t) {
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       std::string asked;
       {
         ModalDriver driver(&t.rig->window, {Answer(QMessageBox::Cancel, &asked)});
         t.rig->Click(kQuitButton);
         EXPECT_TRUE(driver.Done());
       }
       EXPECT_EQ(asked,
                 "VORN_7Q2C.ini could not be written: the settings of this session are not saved.");
       EXPECT_TRUE(t.rig->window.isVisible()) << "Cancel keeps the window";
       EXPECT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line ", 3000));
       {
         ModalDriver driver(&t.rig->window, {Answer(QMessageBox::Ok)});
         t.rig->Click(kQuitButton);
         EXPECT_TRUE(driver.Done());
       }
       EXPECT_FALSE(t.rig->window.isVisible()) << "OK ends the window";
       EXPECT_FALSE(fs::exists(t.file));
     }},
    // To a second unit and back: each unit that answered is put back to 9600 before its
    // port is left, and each port opened gets the whole start-up.
    {"comm_port_to_a_second_unit_and_back",
     {},
     "",
     false,
     [](Truth& t) {
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       t.StartSecondUnit();
       sim::Simulator& first = t.rig->bench.Sim();
       first.ClearJournal();
       t.CommPort({"14"});
       EXPECT_EQ(Head(t.rig->bench.JournalAtLeast(kClosing.size()), kClosing.size()), kClosing);
       EXPECT_EQ(first.Baud(), 9600);
       const Texts startUp = Then(kDefaultSettings, kToFullSpeed);
       EXPECT_EQ(Head(t.SecondJournal(startUp.size()), startUp.size()), startUp);
       EXPECT_TRUE(t.StartingOrHeard("COM14")) << t.Link();
       ASSERT_TRUE(t.LinkShows("COM14 \u00b7 115200 \u00b7 last line "));
       EXPECT_FALSE(t.Stale());

       first.ClearJournal();
       t.second->ClearJournal();
       t.CommPort({"15"});
       EXPECT_EQ(Head(t.SecondJournal(kClosing.size()), kClosing.size()), kClosing);
       EXPECT_EQ(t.second->Baud(), 9600);
       EXPECT_EQ(Head(t.rig->bench.JournalAtLeast(startUp.size()), startUp.size()), startUp);
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       EXPECT_EQ(t.rig->engine.Settings().Commport, "15");
     }},
    // In the real dialog: OK on a port that does not open keeps the dialog open with the
    // reason under its buttons, nothing more sent meanwhile; CANCEL then goes back to the
    // port that worked, whose unit was put back to 9600 and gets its start-up again.
    {"comm_port_dialog_stays_open_with_the_reason",
     {},
     "",
     false,
     [](Truth& t) {
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       sim::Simulator& unit = t.rig->bench.Sim();
       unit.ClearJournal();
       std::string reason;
       bool stayedOpen = false;
       QWidget* dialogAfterOk = nullptr;
       Texts heardWithTheDialogOpen;
       std::string linkWithTheDialogOpen;
       bool staleWithTheDialogOpen = false;
       t.CommPortInDialog({
           [&](QWidget* dialog) {
             auto* combo = dialog->findChild<QComboBox*>(QString::number(kPortComboId));
             auto* ok = dialog->findChild<QPushButton*>(QString::number(kPortOkId));
             if (combo == nullptr || ok == nullptr) return false;
             combo->setEditText(QStringLiteral("COM7"));
             ok->click();
             stayedOpen = dialog->isVisible();
             dialogAfterOk = dialog;
             auto* why = dialog->findChild<QLabel*>(QString::number(kPortReasonId));
             if (why != nullptr) reason = why->text().toStdString();
             return true;
           },
           [&](QWidget* dialog) {
             EXPECT_EQ(dialog, dialogAfterOk) << "the same showing of the dialog";
             heardWithTheDialogOpen = unit.JournalTexts();
             linkWithTheDialogOpen = t.Link();
             staleWithTheDialogOpen = t.Stale();
             auto* cancel = dialog->findChild<QPushButton*>(QString::number(kPortCancelId));
             if (cancel == nullptr) return false;
             cancel->click();
             return true;
           },
       });
       EXPECT_TRUE(stayedOpen) << "OK on a port that does not open keeps the dialog";
       EXPECT_EQ(reason, "COM7: " + (t.rig->bench.Ports().Folder() / "COM7").string() +
                             " does not exist: is the adapter plugged in?");
       EXPECT_EQ(heardWithTheDialogOpen, kClosing);
       // The dialog has the port: the status bar says so, the boxes grey.
       EXPECT_EQ(linkWithTheDialogOpen, "COM15 \u00b7 closed for Comm Port");
       EXPECT_TRUE(staleWithTheDialogOpen);
       const Texts want = Then(Then(kClosing, kDefaultSettings), kToFullSpeed);
       EXPECT_EQ(Head(t.rig->bench.JournalAtLeast(want.size()), want.size()), want);
       EXPECT_EQ(t.rig->engine.State().portChoice.portNumber, 15);
       EXPECT_TRUE(t.StartingOrHeard("COM15")) << t.Link();
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       EXPECT_EQ(t.rig->engine.Settings().Commport, "15");
       EXPECT_EQ(unit.Baud(), 115200);
     }},
    // A face whose dialog closes on OK (the Win32 window's): the dialog comes back and the
    // message part says why the port was refused. CANCEL goes back to the port that
    // worked, whose unit was put back to 9600 and gets its start-up again; the port that
    // failed is never saved.
    {"comm_port_to_a_port_that_does_not_exist",
     {},
     "",
     false,
     [](Truth& t) {
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       sim::Simulator& unit = t.rig->bench.Sim();
       unit.ClearJournal();
       t.CommPort({"7", ""});
       const Texts want = Then(Then(kClosing, kDefaultSettings), kToFullSpeed);
       EXPECT_EQ(Head(t.rig->bench.JournalAtLeast(want.size()), want.size()), want);
       EXPECT_EQ(t.rig->engine.State().portChoice.portNumber, 15);
       // Why COM7 was refused, in the message part, in sight under the dialog.
       EXPECT_EQ(t.rig->window.StatusText().rfind("COM7: ", 0), 0u) << t.rig->window.StatusText();
       EXPECT_TRUE(t.StartingOrHeard("COM15")) << t.Link();
       ASSERT_TRUE(t.LinkShows("COM15 \u00b7 115200 \u00b7 last line "));
       EXPECT_EQ(t.rig->engine.Settings().Commport, "15");
       EXPECT_EQ(unit.Baud(), 115200);
     }},
};

class PanelTruthTest : public ::testing::TestWithParam<TruthCase> {};

TEST_P(PanelTruthTest, LinkPartJournalsAndSettingsFile) {
  const TruthCase& c = GetParam();
  Truth t;
  testing::RigOptions options;
  options.clock = &t.clock;
  options.pollPeriodMs = kPollPeriodMs;
  options.unit.faults = c.faults;
  options.startupFile = c.startupFile;
  t.rig = std::make_unique<PanelRig>(options);
  t.file = t.rig->engine.StartupFile();
  if (c.savedFile) std::ofstream(t.file, std::ios::binary) << SavedBefore(t.file.string());
  ASSERT_TRUE(t.rig->Start());
  c.act(t);
}

// The window answers while an exchange waits (Refresh: two requests 100 ms apart), and what
// the operator does meanwhile reaches the unit after the exchange, never inside it.
TEST(PanelTruthHeldInput, InputDuringAWaitRunsAfterTheExchange) {
  WindowClock clock;
  testing::RigOptions options;
  options.clock = &clock;
  PanelRig rig(options);
  ASSERT_TRUE(rig.Start());
  rig.bench.Sim().ClearJournal();
  bool refreshDone = false;
  bool movedDuringRefresh = false;
  QTimer::singleShot(30, &rig.window, [&] {
    movedDuringRefresh = !refreshDone;
    rig.Control<QSlider>(kBottomDepthTrack)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  });
  rig.Click(kRefreshButton);
  refreshDone = true;
  EXPECT_TRUE(movedDuringRefresh) << "the window answered while Refresh waited";
  const Texts want = {" ", " ", "d301"};
  EXPECT_EQ(rig.bench.JournalAtLeast(want.size()), want);
}

INSTANTIATE_TEST_SUITE_P(PanelTruth, PanelTruthTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorn::panel
