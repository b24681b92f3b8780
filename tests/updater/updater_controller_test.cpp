// The flash window's behaviour, once for every face: the controller with a recording
// window against the simulated test set on port 4. Start-up and its port dialog, the
// Update button's run and its endings, Quit, "Comm Port" with CANCEL back to the port that
// worked, the close box and input held during a run, and stop requests.
#include "updater/updater_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "sim/simulator.h"
#include "tests/support/temp_ports.h"
#include "tests/updater/updater_rig.h"
#include "updater/program_unit.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The recording window, with a look-in when the file dialog shows: what the operator
// does while the run waits on it.
struct HookedView : RecordingView {
  std::string OpenFileDialog(const FileDialogRequest& request) override {
    if (onFileDialog) onFileDialog();
    return RecordingView::OpenFileDialog(request);
  }
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override {
    if (onBox) onBox();
    return RecordingView::MessageBox(text, title, buttons);
  }
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override {
    if (onBox) onBox();
    return RecordingView::InputBox(prompt, title, defaultText);
  }
  std::function<void()> onFileDialog;
  std::function<void()> onBox;  // a box or the input box shows
};

// The controller on port 4 of a simulated 2C, in a private folder (no firmware file unless
// a test writes one); `onJournal` sees every request the unit takes.
struct ControllerRig {
  explicit ControllerRig(int port = 4) : sim(Options()) {
    started = sim.Start();
    ports.Link(port, sim.DevicePath());
    controller.SetChoosePort([this](SerialPort& p, PortChoice& choice) {
      ++showings;
      modes.push_back(choice.portMenuUsed);
      linesAtDialog.push_back(view.statusLines.size());
      return choose ? choose(p, choice) : PortDialogEnd::kProgramEnded;
    });
  }
  sim::Options Options() {
    sim::Options o;
    o.onJournal = [this](const sim::JournalEntry& e) {
      if (onJournal) onJournal(e);
    };
    return o;
  }
  // The pages the unit was asked to write and the reset, by their first bytes.
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const std::string& t : sim.JournalTexts()) {
      if (t.rfind("03 ", 0) == 0 || t.rfind("07", 0) == 0 || t == "08") {
        writes.push_back(t.substr(0, 11));
      }
    }
    return writes;
  }
  void WriteFivePages() const {
    // Zero bytes: only the pages that go out matter here.
    folder.Write("VORN7QC_V0200.hex", HexFile(std::vector<uint8_t>(0x3000, 0), "\n"));
  }

  std::function<void(const sim::JournalEntry&)> onJournal;
  sim::Simulator sim;
  bool started = false;
  vorn::testing::TempPorts ports;
  ScopedEmptyFolder folder;
  RecordingClock clock{1};
  HookedView view;
  UpdaterController controller{view, clock};
  // The port dialog as the test plays it; without one it ends the program.
  std::function<PortDialogEnd(SerialPort&, PortChoice&)> choose;
  int showings = 0;
  std::vector<bool> modes;            // portMenuUsed at each showing
  std::vector<size_t> linesAtDialog;  // status lines at each showing
};

const std::vector<std::string> kTwoLines{
    "Ensure the VORN Unit is on, connected and in normal operational mode.",
    "THEN CLICK THE UPDATE BUTTON"};

TEST(UpdaterController, StartsOnPort4WithTheTwoLinesAndNoDialog) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.controller.Start());
  EXPECT_EQ(r.showings, 0);
  EXPECT_EQ(r.controller.Choice().portNumber, 4);
  EXPECT_TRUE(r.controller.Port().IsOpen());
  EXPECT_EQ(r.view.statusLines, kTwoLines);
  EXPECT_TRUE(r.controller.TakesInput());
  EXPECT_TRUE(r.sim.JournalTexts().empty()) << "nothing goes to the unit before Update";
}

TEST(UpdaterController, WithoutPort4TheDialogComesFirstUntilAPortOpens) {
  ControllerRig r(7);  // the unit on COM7; no COM4
  ASSERT_TRUE(r.started);
  const char* const chosen[] = {"9", "7"};  // no COM9: the dialog again
  r.choose = [&](SerialPort&, PortChoice& choice) {
    choice.portText = chosen[r.showings - 1];
    return PortDialogEnd::kOk;
  };
  ASSERT_TRUE(r.controller.Start());
  EXPECT_EQ(r.showings, 2);
  EXPECT_THAT(r.modes, ElementsAre(false, false));  // start-up mode
  EXPECT_THAT(r.linesAtDialog, ElementsAre(0u, 0u));
  EXPECT_EQ(r.controller.Choice().portNumber, 7);
  EXPECT_TRUE(r.controller.Port().IsOpen());
  EXPECT_EQ(r.view.statusLines, kTwoLines);
  EXPECT_THAT(r.view.endCodes, IsEmpty());
}

TEST(UpdaterController, ThePortDialogEndingTheProgramAtStartUpShowsNoLines) {
  ControllerRig r(7);
  ASSERT_TRUE(r.started);
  // As both faces' dialogs end it: CANCEL, or no port at all.
  r.choose = [&](SerialPort&, PortChoice&) {
    r.controller.End(0);
    return PortDialogEnd::kProgramEnded;
  };
  EXPECT_FALSE(r.controller.Start());
  EXPECT_EQ(r.showings, 1);
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_TRUE(r.controller.Ended());
  EXPECT_FALSE(r.controller.TakesInput());
  EXPECT_THAT(r.view.statusLines, IsEmpty());
}

// "Comm Port": the dialog in menu mode, the port closed while it shows (as both faces'
// dialogs close it). CANCEL reopens the port that worked, also when the dialog closed on an
// OK whose port then did not open and left that port's text behind (the Win32 dialog);
// OK on a port that opens keeps it.
TEST(UpdaterController, CommPortCancelGoesBackToThePortThatWorked) {
  struct Row {
    const char* name;
    std::vector<const char*> showings;  // per showing: a port text for OK, nullptr for CANCEL
    std::string portText;               // what is open afterwards
  };
  const Row rows[] = {
      {"CANCEL at once", {nullptr}, "4"},
      {"OK on a port that is not there, then CANCEL", {"9", nullptr}, "4"},
      {"OK twice on ports that are not there, then CANCEL", {"9", "12", nullptr}, "4"},
      {"OK on another port that opens", {"7"}, "7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ControllerRig r;
    ASSERT_TRUE(r.started);
    r.ports.Link(7, r.sim.DevicePath());
    ASSERT_TRUE(r.controller.Start());
    r.choose = [&](SerialPort& port, PortChoice& choice) {
      port.ClosePort();
      const char* step = row.showings.at(static_cast<size_t>(r.showings - 1));
      if (step == nullptr) {
        CancelFromMenu(choice);
        return PortDialogEnd::kCancel;
      }
      choice.portText = step;
      return PortDialogEnd::kOk;
    };
    r.controller.CommPortChosen();
    EXPECT_EQ(r.showings, static_cast<int>(row.showings.size()));
    EXPECT_EQ(r.modes, std::vector<bool>(row.showings.size(), true));
    EXPECT_TRUE(r.controller.Port().IsOpen());
    EXPECT_EQ(r.controller.Choice().portText, row.portText);
    EXPECT_EQ(r.controller.Choice().portNumber, std::stoi(row.portText));
    EXPECT_EQ(r.view.statusLines, kTwoLines);
    EXPECT_THAT(r.view.endCodes, IsEmpty());
    EXPECT_TRUE(r.controller.TakesInput());
    EXPECT_TRUE(r.sim.JournalTexts().empty());
  }
}

// While the "Comm Port" dialog shows, the window's buttons and close box are not taken.
TEST(UpdaterController, NothingIsTakenWhileTheCommPortDialogShows) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.controller.Start());
  bool mayClose = true, takesInput = true;
  r.choose = [&](SerialPort& port, PortChoice& choice) {
    mayClose = r.controller.MayClose();
    takesInput = r.controller.TakesInput();
    r.controller.QuitPressed();
    r.controller.UpdatePressed();
    r.controller.CommPortChosen();
    port.ClosePort();
    CancelFromMenu(choice);
    return PortDialogEnd::kCancel;
  };
  r.controller.CommPortChosen();
  EXPECT_EQ(r.showings, 1);
  EXPECT_FALSE(mayClose);
  EXPECT_FALSE(takesInput);
  EXPECT_THAT(r.view.endCodes, IsEmpty());
  EXPECT_THAT(r.view.fileDialogs, IsEmpty());
  EXPECT_EQ(r.view.statusLines, kTwoLines);
  EXPECT_TRUE(r.sim.JournalTexts().empty());
  EXPECT_TRUE(r.controller.MayClose());
}

// The view the update works through (UpdateRun::view): while stopping, no box, input box
// or file dialog is shown and each answers as its Cancel; a stop that comes while one shows
// makes its answer Cancel too. The bar gets positions within its range.
TEST(UpdaterController, TheUpdatesViewShowsNoBoxWhileStopping) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  UpdaterView& seen = r.controller.State().view;
  std::atomic<bool>& stop = r.controller.State().stopRequested;

  // A stop while each shows: the operator's OK (and typed text, and file) is not taken.
  r.view.inputAnswers.push_back("KVAT2");
  r.view.fileAnswers.push_back("VORN7QC_V0200.hex");
  r.view.onBox = [&stop] { stop = true; };
  r.view.onFileDialog = [&stop] { stop = true; };
  EXPECT_EQ(seen.MessageBox("Write it?", "Invalid file", Buttons::OkCancel), Answer::Cancel);
  stop = false;
  EXPECT_EQ(seen.InputBox("Code", "Maintenance Password", ""), "");
  stop = false;
  EXPECT_EQ(seen.OpenFileDialog({"Select Hex File To Load", "Hex File", "*.HEX", "HEX"}), "");
  EXPECT_EQ(r.view.boxes.size(), 1u);
  EXPECT_EQ(r.view.prompts.size(), 1u);
  EXPECT_EQ(r.view.fileDialogs.size(), 1u);

  // Stopping already: nothing shows.
  r.view.onBox = nullptr;
  r.view.onFileDialog = nullptr;
  EXPECT_EQ(seen.MessageBox("Write it?", "Invalid file", Buttons::OkCancel), Answer::Cancel);
  EXPECT_EQ(seen.MessageBox("Done", "No Firmware Written", Buttons::Ok), Answer::Ok);
  EXPECT_EQ(seen.InputBox("Code", "Maintenance Password", ""), "");
  EXPECT_EQ(seen.OpenFileDialog({"Select Hex File To Load", "Hex File", "*.HEX", "HEX"}), "");
  EXPECT_EQ(r.view.boxes.size(), 1u);
  EXPECT_EQ(r.view.prompts.size(), 1u);
  EXPECT_EQ(r.view.fileDialogs.size(), 1u);

  // Not stopping: the operator's answers.
  stop = false;
  r.view.boxAnswers.push_back(Answer::Ok);
  r.view.inputAnswers.push_back("KVAT2");
  EXPECT_EQ(seen.MessageBox("Write it?", "Invalid file", Buttons::OkCancel), Answer::Ok);
  EXPECT_EQ(seen.InputBox("Code", "Maintenance Password", ""), "KVAT2");
  EXPECT_EQ(r.view.boxes.size(), 2u);

  // The bar: a position past either end shows as that end; an empty range as empty.
  seen.SetProgressRange(10, 20);
  for (int32_t position : {5, 15, 25}) seen.SetProgressPosition(position);
  seen.SetProgressRange(30, 30);
  seen.SetProgressPosition(40);
  EXPECT_THAT(r.view.progressRanges, ElementsAre(std::pair{10, 20}, std::pair{30, 30}));
  EXPECT_THAT(r.view.progressPositions, ElementsAre(10, 15, 20, 30));
}

TEST(UpdaterController, UpdateWithoutAFirmwareFileEndsWithNoFirmwareWritten) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.controller.Start());
  // While the run waits on the file dialog, neither a second Update, Quit, "Comm Port" nor
  // the close box gets through.
  size_t linesBefore = 0, linesAfter = 0;
  bool mayClose = true, takesInput = true;
  r.view.onFileDialog = [&] {
    linesBefore = r.view.statusLines.size();
    r.controller.UpdatePressed();
    r.controller.QuitPressed();
    r.controller.CommPortChosen();
    mayClose = r.controller.MayClose();
    takesInput = r.controller.TakesInput();
    linesAfter = r.view.statusLines.size();
  };
  EXPECT_TRUE(r.controller.MayClose());
  r.controller.UpdatePressed();
  ASSERT_EQ(r.view.fileDialogs.size(), 1u);
  EXPECT_EQ(r.view.fileDialogs[0].title, "Select Hex File To Load");
  EXPECT_EQ(linesAfter, linesBefore);
  EXPECT_FALSE(mayClose);
  EXPECT_FALSE(takesInput);
  EXPECT_EQ(r.showings, 0);
  ASSERT_EQ(r.view.boxes.size(), 1u);
  EXPECT_EQ(r.view.boxes[0].title, "No Firmware Written");
  EXPECT_EQ(r.view.boxes[0].text, std::string(kNoFirmwareWritten) +
                                      " Choose a firmware file for it and press Update again.\r\n" +
                                      kPressOkToClose);
  EXPECT_EQ(r.view.boxes[0].buttons, Buttons::Ok);
  const std::vector<std::string>& lines = r.view.statusLines;
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Detecting Unit Type");
  EXPECT_EQ(lines[lines.size() - 2], "Resetting Processor");
  EXPECT_EQ(lines.back(), kNoFirmwareWritten);
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_TRUE(r.controller.Ended());
  EXPECT_FALSE(r.sim.InBootLoader());
  EXPECT_THAT(UpdateLogRows(r.ports),
              ElementsAre(std::vector<std::string>{"COM4", "identify", "VORN7Q_2C", "0x0063",
                                                   "PIC24HJ128GP510", "", "", "0", "on", "0",
                                                   "No Firmware Written", "040200"}));
}

// A completed update is logged before the program ends; the bar's positions stay within
// its range and it ends full; nothing the operator does afterwards is taken.
TEST(UpdaterController, ACompletedUpdateIsLoggedAndEndsTheProgram) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  r.WriteFivePages();
  ASSERT_TRUE(r.controller.Start());
  r.controller.UpdatePressed();
  EXPECT_THAT(r.view.boxes, IsEmpty());
  EXPECT_EQ(r.view.statusLines.back(), "Programming Completed");
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  // Five pages, the configuration (its eight groups journalled one by one), the reset.
  std::vector<std::string> writes{"03 00 00 00", "03 00 0C 00", "03 00 10 00",
                                  "03 00 14 00", "03 00 18 00", "07"};
  writes.insert(writes.end(), 8, "07 group 01");
  writes.push_back("08");
  EXPECT_EQ(r.Writes(), writes);
  EXPECT_THAT(UpdateLogRows(r.ports),
              ElementsAre(std::vector<std::string>{
                  "COM4", "identify", "VORN7Q_2C", "0x0063", "PIC24HJ128GP510", "VORN7QC_V0200.hex",
                  "0200", "5", "on", "0", "Programming Completed", "040200"}));
  ASSERT_FALSE(r.view.progressRanges.empty());
  const auto [minimum, maximum] = r.view.progressRanges.back();
  ASSERT_LT(minimum, maximum);
  ASSERT_FALSE(r.view.progressPositions.empty());
  for (int32_t position : r.view.progressPositions) {
    EXPECT_GE(position, minimum);
    EXPECT_LE(position, maximum);
  }
  EXPECT_EQ(r.view.progressPositions.back(), maximum);
  EXPECT_FALSE(r.controller.TakesInput());
  r.controller.QuitPressed();
  r.controller.UpdatePressed();
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
}

// A stop request during the pages (the flag set by the signal handler, the face noticing it
// in a wait of its clock): the update ends between two pages with no box, the port closed
// and the row logged; what was open above the window is closed.
TEST(UpdaterController, AStopEndsAnUpdateBetweenTwoPagesWithThePortClosed) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  r.WriteFivePages();
  ASSERT_TRUE(r.controller.Start());
  std::atomic<bool>& stop = r.controller.State().stopRequested;
  r.onJournal = [&stop](const sim::JournalEntry& e) {
    if (e.text.rfind("03 00 0C 00 ", 0) == 0) stop = true;
  };
  bool noticed = false;
  r.clock.onSleep = [&](int) {
    if (stop && !noticed) {
      noticed = true;
      r.controller.StopRequested();
    }
  };
  r.controller.UpdatePressed();
  r.onJournal = nullptr;
  EXPECT_TRUE(noticed);
  EXPECT_EQ(r.view.dialogsClosed, 1);
  EXPECT_THAT(r.view.boxes, IsEmpty());
  EXPECT_EQ(r.view.statusLines.back(),
            "Update stopped before writing Program Memory Bank: &H001000. Keep the unit switched "
            "on. The unit waits in its boot loader: press Update again.");
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_FALSE(r.controller.Port().IsOpen());
  EXPECT_THAT(r.Writes(), ElementsAre("03 00 00 00", "03 00 0C 00"));
  EXPECT_TRUE(r.sim.InBootLoader());
  const auto log = UpdateLogRows(r.ports);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0][5], "VORN7QC_V0200.hex");
  EXPECT_EQ(log[0][7], "2");
  EXPECT_EQ(log[0][10], "Update stopped before writing Program Memory Bank: &H001000");
}

TEST(UpdaterController, AStopWithNothingRunningEndsTheProgramWithThePortClosed) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.controller.Start());
  r.controller.State().stopRequested = true;
  r.controller.StopRequested();
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_EQ(r.view.dialogsClosed, 1);
  EXPECT_FALSE(r.controller.Port().IsOpen());
  // Taken once: a second notice ends nothing twice.
  r.controller.StopRequested();
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_EQ(r.view.dialogsClosed, 1);
  EXPECT_TRUE(r.sim.JournalTexts().empty());
}

// A stop while the "Comm Port" dialog shows closes it; the loop does not show it again and
// the program ends with the port closed.
TEST(UpdaterController, AStopInTheCommPortDialogEndsTheProgramWithThePortClosed) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.controller.Start());
  r.choose = [&](SerialPort& port, PortChoice&) {
    port.ClosePort();
    r.controller.State().stopRequested = true;
    r.controller.StopRequested();  // noticed in the dialog's own event loop
    EXPECT_THAT(r.view.endCodes, IsEmpty()) << "the loop ends the program, not the notice";
    return PortDialogEnd::kClosed;  // as the dialog closed by CloseDialogs ends
  };
  r.controller.CommPortChosen();
  EXPECT_EQ(r.showings, 1);
  EXPECT_EQ(r.view.dialogsClosed, 1);
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_FALSE(r.controller.Port().IsOpen());
}

// A stop requested before the "Comm Port" command is taken: the dialog does not show, and
// the program ends with the port closed.
TEST(UpdaterController, CommPortAfterAStopShowsNoDialog) {
  ControllerRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.controller.Start());
  r.controller.State().stopRequested = true;  // its notice not taken yet
  r.controller.CommPortChosen();
  EXPECT_EQ(r.showings, 0);
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
  EXPECT_FALSE(r.controller.Port().IsOpen());
}

// After the window's event loop: closed through the title bar, the port is drained (a
// pause) and released; after a signal it is closed at once; after Quit it is left to the
// program's end.
TEST(UpdaterController, AfterTheWindowThePortIsReleasedByHowTheWindowEnded) {
  struct Row {
    const char* name;
    bool quit;
    bool bySignal;
    bool openAfter;
    bool drained;
  };
  const Row rows[] = {
      {"close box", false, false, false, true},
      {"signal", false, true, false, false},
      {"Quit", true, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ControllerRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.controller.Start());
    if (row.quit) r.controller.QuitPressed();
    EXPECT_EQ(r.view.endCodes.size(), row.quit ? 1u : 0u);
    const size_t sleepsBefore = r.clock.sleeps.size();
    r.controller.AfterWindow(row.bySignal);
    EXPECT_EQ(r.controller.Port().IsOpen(), row.openAfter);
    EXPECT_EQ(r.clock.sleeps.size() > sleepsBefore, row.drained);
  }
}

}  // namespace
}  // namespace vorn::updater::testing
