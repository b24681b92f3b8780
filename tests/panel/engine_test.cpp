// The engine from start-up to shutdown against the simulated test set, in real time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "panel/control_ids.h"
#include "panel/panel_engine.h"
#include "panel/settings_file.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"

namespace vorn::panel {
namespace {

using Ms = std::chrono::milliseconds;
using Texts = std::vector<std::string>;
using testing::RecordingView;

// The dialog must not show: the test fails if it does.
PortDialogEnd NoDialog(SerialPort&, PortChoice&) {
  ADD_FAILURE() << "the port dialog showed";
  return PortDialogEnd::kProgramEnded;
}

class EngineTest : public ::testing::Test {
 protected:
  // Start-up and Quit use a settings file in the private folder, absent at first.
  std::string StartupFile() const { return (bench_.Ports().Root() / "VORN_7Q2C.ini").string(); }

  testing::SimBench bench_{15};
};

TEST_F(EngineTest, StartsAppliesDefaultsSwitchesToFullSpeedPollsAndShutsDownTo9600) {
  ASSERT_TRUE(bench_.Started());
  sim::Simulator& unit = bench_.Sim();
  RecordingView view;
  PanelEngine engine(view, SystemClock(), StartupFile());
  int timerStarts = 0;

  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine.WindowStart({NoDialog, [&] { ++timerStarts; }}));
  const auto startMs = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
  std::cout << "[ measure ] window start: " << startMs.count() << " ms\n";

  // The defaults at 9600, then the switch, then "s".
  const Texts startup = {"cf", "d300", "l255", "e", "D150", "L255", "u?", "u115200", "U", "s"};
  EXPECT_EQ(bench_.JournalAtLeast(startup.size()), startup);
  const auto journal = unit.Journal();
  EXPECT_EQ(journal[5].baud, 9600);
  EXPECT_EQ(journal.back().baud, 115200);
  EXPECT_EQ(unit.Baud(), 115200);
  EXPECT_EQ(timerStarts, 1);
  EXPECT_EQ(engine.State().portChoice.portNumber, 15);
  EXPECT_EQ(engine.State().bottomEchoRefresh.load(), 5);

  // Ten timer ticks: nine status queries, each answered and shown.
  unit.ClearJournal();
  for (int tick = 0; tick < 10; ++tick) {
    engine.OnPollTimer();
    std::this_thread::sleep_for(Ms(100));
    view.RunPosted();
  }
  const Texts polled = bench_.JournalAtLeast(9);
  EXPECT_EQ(std::count(polled.begin(), polled.end(), "m?"), 9);
  EXPECT_EQ(polled.size(), 9u);
  const std::string status = unit.StatusLine();
  EXPECT_EQ(view.texts[kInputFrequencyBox], status.substr(0, status.find(',')));
  EXPECT_EQ(view.texts[kBottomDepthBox], "30.0");
  EXPECT_EQ(engine.State().bottomEchoRefresh.load(), 0);

  unit.ClearJournal();
  const auto t1 = std::chrono::steady_clock::now();
  engine.Shutdown();
  std::cout << "[ measure ] shutdown: "
            << std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t1).count()
            << " ms\n";
  EXPECT_EQ(unit.JournalTexts(), (Texts{"u?", "u9600", "U"}));
  EXPECT_EQ(unit.Baud(), 9600);
  EXPECT_FALSE(engine.Port().IsOpen());
  EXPECT_TRUE(engine.State().quitRequested.load());
  engine.Shutdown();  // once only
  EXPECT_EQ(unit.JournalTexts().size(), 3u);
}

TEST_F(EngineTest, AnAbsentPortShowsTheDialogBeforeAnyCommand) {
  ASSERT_TRUE(bench_.Started());
  std::ofstream(StartupFile()) << "Commport = 7\r\n";
  RecordingView view;
  PanelEngine engine(view, SystemClock(), StartupFile());
  int shown = 0;
  auto dialog = [&](SerialPort& port, PortChoice& choice) {
    ++shown;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(choice.portMenuUsed);
    EXPECT_EQ(choice.portText, "7");
    EXPECT_TRUE(bench_.Sim().JournalTexts().empty());
    choice.portText = "15";
    return PortDialogEnd::kOk;
  };
  ASSERT_TRUE(engine.WindowStart({dialog, {}}));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(engine.Settings().Commport, "15") << "the chosen port is the one Quit saves";
  EXPECT_EQ(bench_.JournalAtLeast(10).front(), "cf");
  engine.Shutdown();
}

TEST_F(EngineTest, TheDialogEndingTheProgramSendsNothing) {
  ASSERT_TRUE(bench_.Started());
  std::ofstream(StartupFile()) << "Commport = 7\r\n";
  RecordingView view;
  PanelEngine engine(view, SystemClock(), StartupFile());
  auto dialog = [](SerialPort&, PortChoice&) { return PortDialogEnd::kProgramEnded; };
  EXPECT_FALSE(engine.WindowStart({dialog, {}}));
  engine.Shutdown();
  std::this_thread::sleep_for(Ms(50));
  EXPECT_TRUE(bench_.Sim().JournalTexts().empty());
}

TEST_F(EngineTest, StartupFileResetOpenScriptAndQuit) {
  ASSERT_TRUE(bench_.Started());
  sim::Simulator& unit = bench_.Sim();
  std::ofstream(StartupFile(), std::ios::binary)
      << "Commport = 15\r\nBottom_Depth = 40\r\nFish_Echo = 1 , 4 , 2\r\nDepth_Units = cF\r\n";
  RecordingView view;
  PanelEngine engine(view, SystemClock(), StartupFile());
  ASSERT_TRUE(engine.WindowStart({NoDialog, {}}));
  EXPECT_EQ(bench_.JournalAtLeast(11),
            (Texts{"cF", "d400", "l255", "e2", "E4", "D150", "L255", "u?", "u115200", "U", "s"}));
  EXPECT_EQ(engine.Settings().LastFileLoaded, StartupFile());

  // Reset: the defaults, applied (now at the running rate).
  unit.ClearJournal();
  engine.Reset();
  EXPECT_EQ(bench_.JournalAtLeast(6), (Texts{"cf", "d300", "l255", "e", "D150", "L255"}));
  EXPECT_EQ(unit.Journal().front().baud, 115200);

  // Open File: a name that is not an existing file changes nothing.
  unit.ClearJournal();
  EXPECT_FALSE(engine.OpenScript((bench_.Ports().Root() / "none.scp").string()));
  EXPECT_FALSE(engine.OpenScript(bench_.Ports().Root().string()));
  EXPECT_FALSE(engine.OpenScript((bench_.Ports().Root() / "*.scp").string()));
  // A script with one line: everything else back to its default, the whole set sent.
  const std::string script = (bench_.Ports().Root() / "fish.scp").string();
  std::ofstream(script, std::ios::binary) << "Fish_Depth = 12.5\r\nCommport = 4\r\n";
  engine.Settings().Bottom_Depth = "99";
  EXPECT_TRUE(engine.OpenScript(script));
  EXPECT_EQ(bench_.JournalAtLeast(6), (Texts{"cf", "d300", "l255", "e", "D125", "L255"}));
  EXPECT_EQ(engine.Settings().Bottom_Depth, "30");
  EXPECT_EQ(engine.Settings().Commport, "4") << "taken for the next opening";
  EXPECT_EQ(engine.State().portChoice.portNumber, 15) << "the open port stays";

  // Quit writes the start-up file from the window and ends the window; the bottom depth as
  // the unit reports it in its box once a status line has come since the script.
  engine.OnPollTimer();
  for (int waited = 0; view.GetText(kBottomDepthBox) != "30.0" && waited < 3000; waited += 5) {
    std::this_thread::sleep_for(Ms(5));
    view.RunPosted();
  }
  ASSERT_EQ(view.GetText(kBottomDepthBox), "30.0");
  engine.Quit();
  EXPECT_EQ(view.endResult, 0);
  PanelSettings saved;
  LoadSettingsFile(saved, StartupFile());
  EXPECT_EQ(saved.Fish_Depth, "12.5");
  EXPECT_EQ(saved.Bottom_Depth, "30.0");
  EXPECT_EQ(saved.Commport, "4");
  EXPECT_EQ(saved.LastFileLoaded, script);
  engine.Shutdown();
}

}  // namespace
}  // namespace vorn::panel
