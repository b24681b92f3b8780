// The panel's run as every face has it (PanelController), with a face that records what it
// is asked and a recording view, against the simulated test set over a pty: the order of
// start-up, the window's run and the shutdown, and what a stop signal or the close box
// does at each point of the run (what reaches the unit, and how the program ends).

#include "panel/panel_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "panel/control_ids.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/scripted_face.h"

namespace vorn::panel {
namespace {

using Texts = std::vector<std::string>;
using testing::EndedNow;
using testing::EventClock;
using testing::RecordingView;
using testing::ScriptedFace;

class PanelControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    WriteStartupPort("15");
  }
  void WriteStartupPort(const std::string& port) {
    std::ofstream(StartupFile()) << "Commport = " << port << "\n";
  }
  std::string StartupFile() const { return (bench_.Ports().Root() / "VORN_7Q2C.ini").string(); }
  // Runs the controller; true when it ended the process at once (EndProcessNow).
  bool Run() {
    try {
      controller_.Run([this] { face_.log.push_back("started"); });
    } catch (const EndedNow&) {
      return true;
    }
    return false;
  }
  Texts Journal() { return bench_.JournalAtLeast(0); }
  // How often the closing exchange reached the unit.
  long Closings() {
    const Texts j = Journal();
    return std::count(j.begin(), j.end(), "u9600");
  }

  testing::SimBench bench_{15};
  RecordingView view_;
  EventClock clock_;
  PanelEngine engine_{view_, clock_, StartupFile()};
  ScriptedFace face_;
  PanelController controller_{engine_, face_};
};

TEST_F(PanelControllerTest, StartUpTheWindowsRunAndShutdownInOrder) {
  face_.inRun = [this] {
    // The start-up exchange has reached the unit before the window's run.
    EXPECT_EQ(bench_.JournalAtLeast(10).back(), "s");
    controller_.Handler().OnCommand(kQuitButton, kClickedCode);
  };
  EXPECT_FALSE(Run());
  EXPECT_EQ(face_.log, (Texts{"events", "show", "timer 1000", "started", "run", "no events",
                              "timer off", "end by signal"}));
  EXPECT_EQ(view_.endResult, 0) << "Quit ends the window's run";
  const Texts j = Journal();
  ASSERT_GE(j.size(), 8u);
  EXPECT_EQ(Texts(j.end() - 7, j.end()), (Texts{"u?", "u115200", "U", "s", "u?", "u9600", "U"}));
  // Quit writes the start-up file; its port is the one that worked.
  std::ifstream file(StartupFile());
  std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("Commport = 15"), std::string::npos) << text;
}

// Where in the run a stop signal (or the close box) comes, and what follows.
enum class At {
  kStartupPortDialog,  // the start-up's port dialog, no port open yet
  kStartupExchange,    // a pause of the start-up exchange
  kRunOnTop,           // the window's run, nothing above it
  kRunUnderADialog,    // the window's run, a dialog above it with its caller waiting
  kResetsPause,        // a pause of Reset's exchange
  kCommPortsClosing,   // the closing exchange before the "Comm Port" dialog
};

struct StopCase {
  const char* name;
  At at;
  bool closeBox;  // the close box instead of a stop signal
  bool endedNow;  // the process ended at once (after its shutdown, if any)
  bool ranWindow;
  long closings;  // closing exchanges the unit heard
  Texts logTail;  // the face's last calls
};

class PanelControllerStops : public PanelControllerTest,
                             public ::testing::WithParamInterface<StopCase> {
 protected:
  void Stop() {
    if (GetParam().closeBox) {
      controller_.OnCloseBox();
    } else {
      controller_.OnStopSignal();
    }
  }
};

TEST_P(PanelControllerStops, EndAsTheOneRuleSaysAndNeverCutIntoAnExchange) {
  const StopCase& c = GetParam();
  switch (c.at) {
    case At::kStartupPortDialog:
      WriteStartupPort("9");  // no such port: the dialog shows
      face_.choose = [this](SerialPort&, PortChoice&) {
        Stop();
        return PortDialogEnd::kProgramEnded;
      };
      break;
    case At::kStartupExchange:
      clock_.armed = [this] { Stop(); };
      break;
    case At::kRunOnTop:
      face_.inRun = [this] { Stop(); };
      break;
    case At::kRunUnderADialog:
      face_.inRun = [this] {
        face_.onTop = false;
        Stop();
      };
      break;
    case At::kResetsPause:
      face_.inRun = [this] {
        bench_.JournalAtLeast(10);
        bench_.Sim().ClearJournal();
        clock_.armed = [this] { Stop(); };
        controller_.Handler().OnCommand(kResetButton, kClickedCode);
        const Texts j = Journal();
        // Reset's whole exchange went out, the closing exchange after it.
        ASSERT_FALSE(j.empty());
        EXPECT_EQ(std::count(j.begin(), j.end(), "u9600"), 0);
        EXPECT_EQ(j.front(), "cf");
      };
      break;
    case At::kCommPortsClosing:
      face_.inRun = [this] {
        clock_.armed = [this] { Stop(); };
        controller_.Handler().OnCommand(kCommPortMenu, kClickedCode);
      };
      break;
  }
  EXPECT_EQ(Run(), c.endedNow);
  const Texts& log = face_.log;
  ASSERT_GE(log.size(), c.logTail.size());
  EXPECT_EQ(Texts(log.end() - static_cast<long>(c.logTail.size()), log.end()), c.logTail);
  EXPECT_EQ(std::count(log.begin(), log.end(), "run"), c.ranWindow ? 1 : 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "port dialog"),
            c.at == At::kStartupPortDialog ? 1 : 0)
      << "no dialog keeps a stop waiting for the operator";
  EXPECT_EQ(Closings(), c.closings);
  const Texts j = Journal();
  if (c.closings > 0) {
    EXPECT_EQ(j.back(), "U");
  }
  // A stop never writes the start-up file: only Quit does.
  std::ifstream file(StartupFile());
  std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(text,
            std::string("Commport = ") + (c.at == At::kStartupPortDialog ? "9" : "15") + "\n");
}

const Texts kShutdownThenSignal{"no events", "timer off", "end by signal"};
const Texts kShutdownThenNow{"no events", "timer off", "end now"};

INSTANTIATE_TEST_SUITE_P(
    EachPointOfTheRun, PanelControllerStops,
    ::testing::Values(
        StopCase{"startup_port_dialog",
                 At::kStartupPortDialog,
                 false,
                 true,
                 false,
                 0,
                 {"show", "port dialog", "end now"}},
        // Held until the start-up exchange has ended, then the shutdown at once.
        StopCase{"startup_exchange", At::kStartupExchange, false, true, false, 1, kShutdownThenNow},
        StopCase{"close_box_in_startup", At::kStartupExchange, true, false, false, 1,
                 kShutdownThenSignal},
        StopCase{"run_on_top", At::kRunOnTop, false, false, true, 1, kShutdownThenSignal},
        StopCase{"close_box_in_run", At::kRunOnTop, true, false, true, 1, kShutdownThenSignal},
        StopCase{"run_under_a_dialog", At::kRunUnderADialog, false, true, true, 1,
                 kShutdownThenNow},
        StopCase{"resets_pause", At::kResetsPause, false, false, true, 1, kShutdownThenSignal},
        // The closing exchange "Comm Port" sends is the only one: the dialog never shows.
        StopCase{"comm_ports_closing", At::kCommPortsClosing, false, true, true, 1,
                 kShutdownThenNow}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

// A run without a window: one row for each way it ends.
TEST(HeadlessRunVerdict, OneRowForEachEnding) {
  struct Row {
    HeadlessRunEnd end;
    int status;
    const char* lastLine;
  };
  const Row rows[] = {
      {{0, false, false}, 0, ""},
      // The adapter pulled and put back, or the unit silent or restarted, then answering:
      // the record has its gap.
      {{0, true, true}, 3, ""},
      // Lost and not back at the end: pulled for good, or back but held by another
      // program.
      {{0, true, false}, 1, "the unit on COM15 was lost and is not back"},
      // A failure already said comes first, whatever the link did; so does a test plan's
      // verdict (3: a question that could not be asked).
      {{1, false, false}, 1, ""},
      {{1, true, true}, 1, ""},
      {{1, true, false}, 1, ""},
      {{3, true, false}, 3, ""},
  };
  for (const Row& row : rows) {
    const HeadlessVerdict v = JudgeHeadlessRun(row.end, "COM15");
    EXPECT_EQ(v.exitStatus, row.status) << row.end.status << row.end.linkLost << row.end.linkBack;
    EXPECT_EQ(v.lastLine, row.lastLine) << row.end.status << row.end.linkLost << row.end.linkBack;
  }
}

}  // namespace
}  // namespace vorn::panel
