// The frequency shift reaches the unit as the operator set it. Its count is taken from the
// input frequency the unit reports, which is unknown (0) until the first status line: the
// shift goes out again, once, when that frequency becomes known or moves by more than the
// count's rounding (after start-up, a script, a change of port), and it keeps its sign in
// the settings file. One table against simulated units measuring a sounder's pulse at
// 12.345 kHz (a period of 3240 ticks) over a pty, the window's timer ticking in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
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

constexpr int kPort = 15;
constexpr int kSecondPort = 14;

sim::Options UnitMeasuring(double kHz) {
  sim::Options o;
  o.pulse.frequencyKhz = kHz;
  return o;
}

// The unit's status line with another input frequency in field 1, as a sounder that
// changed its transmit frequency makes it.
std::string WithInputFrequency(const std::string& status, const std::string& kHz) {
  return kHz + status.substr(status.find(','));
}

// The defaults apart from the shift, at window start: the shift's command (counted from
// no frequency yet) goes out in its place after the fish level.
Texts StartupWith(const std::string& shift) {
  return {"cf", "d300", "l255", "e", "D150", "L255", shift, "u?", "u115200", "U", "s"};
}

// The journal after the last "s" (the end of a start-up exchange).
Texts AfterStart(const Texts& journal) {
  const auto it = std::find(journal.rbegin(), journal.rend(), "s");
  return it == journal.rend() ? Texts{} : Texts(it.base(), journal.end());
}

Texts JournalOf(sim::Simulator& unit, size_t n) {
  Texts texts = unit.JournalTexts();
  for (int waited = 0; texts.size() < n && waited < 3000; waited += 5) {
    std::this_thread::sleep_for(Ms(5));
    texts = unit.JournalTexts();
  }
  return texts;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShiftRig;

struct ShiftCase {
  const char* name;
  // The start-up file's Freq_Shift line.
  const char* savedShift;
  // The shift command of the start-up exchange, and the one that follows the first status
  // line ("" for none: a shift of 0 % needs no frequency).
  const char* atStart;
  const char* followed;
  // What the operator does then.
  std::function<void(ShiftRig&)> act;
};

void PrintTo(const ShiftCase& c, std::ostream* out) { *out << c.name; }

class ShiftRig : public ::testing::TestWithParam<ShiftCase> {
 public:
  std::string StartupFile() const { return (bench_.Ports().Root() / "VORN_7Q2C.ini").string(); }

  // One tick of the window's 1000 ms timer, with what the reader posts run as the
  // window's event loop would, until the next tick is due.
  void Tick() {
    const auto t0 = std::chrono::steady_clock::now();
    view_.RunPosted();
    handler_.OnTimer();
    while (std::chrono::steady_clock::now() - t0 < Ms(kPollPeriodMs)) {
      view_.RunPosted();
      std::this_thread::sleep_for(Ms(10));
    }
    view_.RunPosted();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  bool TickUntil(const std::function<bool()>& done, int ticks) {
    for (int i = 0; i < ticks && !done(); ++i) Tick();
    return done();
  }
  void Enter(int box, const std::string& text) {
    view_.SetText(box, text);
    view_.focus = box;
    handler_.OnCommand(kEnterCommand, kClickedCode);
  }
  void Click(int id, bool checked) {
    view_.SetChecked(id, checked);
    handler_.OnCommand(id, kClickedCode);
  }
  Texts Received() { return testing::ReceivedSinceLast(bench_.Sim(), engine_.Commands()); }

  testing::SimBench bench_{kPort, UnitMeasuring(12.345)};
  RecordingView view_;
  PanelEngine engine_{view_, SystemClock(), StartupFile()};
  PanelEventHooks hooks_;
  PanelEventHandler handler_{engine_, [this] {
                               PanelEventHooks h;
                               h.choosePort = [this](SerialPort& p, PortChoice& c) {
                                 return hooks_.choosePort(p, c);
                               };
                               return h;
                             }()};
  std::unique_ptr<sim::Simulator> second_;
};

const ShiftCase kCases[] = {
    // +7 %: 40000 / (1.07 x 12.345) = 3028 ticks, 212 fewer than 3240.
    {"saved_plus_7", "Freq_Shift =  1 ,          7", "fp0", "fp212",
     [](ShiftRig& rig) {
       // 12.346 kHz gives the same count: nothing goes out.
       const std::string status = rig.bench_.Sim().StatusLine();
       rig.bench_.Sim().SetStatusLine(WithInputFrequency(status, "12.346"));
       rig.Ticks(2);
       EXPECT_EQ(rig.Received(), (Texts{"m?", "m?"}));
       // 15 kHz: 2667 ticks, shifted 2492: the new count once, then nothing.
       rig.bench_.Sim().SetStatusLine(WithInputFrequency(status, "15.000"));
       rig.Ticks(3);
       EXPECT_EQ(rig.Received(), (Texts{"m?", "fp175", "m?", "m?"}));
     }},
    // -7 %: 40000 / (0.93 x 12.345) = 3484 ticks, 244 more.
    {"saved_minus_7", "Freq_Shift =  1 ,          -7", "fn0", "fn244",
     [](ShiftRig& rig) {
       EXPECT_EQ(rig.view_.GetText(kFreqShiftBox), "-7");
       EXPECT_EQ(rig.view_.TrackPos(kFreqShiftTrack), -7);
     }},
    // -7 typed with Enter: the box shows the size, the unit, the file and the script
    // opened again get the signed value.
    {"typed_minus_7_saved_and_read_back", "Freq_Shift =  1 ,          0", "fp0", "",
     [](ShiftRig& rig) {
       rig.Enter(kFreqShiftBox, "-7");
       EXPECT_EQ(rig.view_.GetText(kFreqShiftBox), "7");
       EXPECT_EQ(rig.view_.TrackPos(kFreqShiftTrack), -7);
       EXPECT_EQ(rig.Received(), Texts{"fn244"});
       // Switched off and on again: the box still shows 7, the shift is still down.
       rig.Click(kFreqShiftCheck, false);
       rig.Click(kFreqShiftCheck, true);
       EXPECT_EQ(rig.Received(), (Texts{"fp0", "fn244"}));
       EXPECT_EQ(rig.engine_.State().freqShift, -7);

       rig.handler_.OnCommand(kQuitButton, kClickedCode);
       ASSERT_EQ(rig.view_.endResult, 0);
       const std::string text = FileText(rig.StartupFile());
       EXPECT_NE(text.find("\r\nFreq_Shift =  1 ,           -7\r\n"), std::string::npos) << text;
       PanelSettings saved;
       LoadSettingsFile(saved, rig.StartupFile());
       EXPECT_EQ(saved.Freq_Shift[1], "-7");

       // Opened as a script: the frequency is known by now, the count is right at once.
       ASSERT_TRUE(rig.engine_.OpenScript(rig.StartupFile()));
       EXPECT_EQ(rig.Received(), (Texts{"cf", "d300", "l255", "e", "D150", "L255", "fn244"}));
       EXPECT_EQ(rig.view_.GetText(kFreqShiftBox), "-7");
       EXPECT_EQ(rig.view_.TrackPos(kFreqShiftTrack), -7);
       rig.Ticks(2);
       EXPECT_EQ(rig.Received(), (Texts{"m?", "m?"}));
     }},
    // "Comm Port" to a unit measuring 25 kHz (1600 ticks, +7 %: 1495): the new unit's
    // frequency is unknown until its first status line; the old one's is not used.
    {"port_change_to_another_frequency", "Freq_Shift =  1 ,          7", "fp0", "fp212",
     [](ShiftRig& rig) {
       rig.second_ = std::make_unique<sim::Simulator>(UnitMeasuring(25.0));
       ASSERT_TRUE(rig.second_->Start());
       ASSERT_TRUE(rig.second_->Publish(rig.bench_.Ports().Folder().string(), kSecondPort));
       std::string linkInDialog;
       bool staleInDialog = false;
       rig.hooks_.choosePort = [&](SerialPort& port, PortChoice& choice) {
         // What the window shows while the dialog is open.
         rig.view_.RunPosted();
         linkInDialog = rig.view_.linkText;
         staleInDialog = rig.view_.IsStale(kInputFrequencyBox) &&
                         rig.view_.IsStale(kInputVoltsBox) && rig.view_.IsStale(kWidthDisplayBox);
         port.ClosePort();
         choice.portText = std::to_string(kSecondPort);
         return PortDialogEnd::kOk;
       };
       rig.view_.linkTexts.clear();
       rig.handler_.OnCommand(kCommPortMenu, kClickedCode);
       EXPECT_EQ(linkInDialog, "COM15 \u00b7 closed for Comm Port");
       EXPECT_TRUE(staleInDialog);
       EXPECT_EQ(rig.view_.linkText, "COM14 \u00b7 starting");
       EXPECT_TRUE(rig.view_.IsStale(kInputFrequencyBox));
       const Texts startup = StartupWith("fp0");
       EXPECT_EQ(JournalOf(*rig.second_, startup.size()), startup);
       rig.second_->ClearJournal();
       ASSERT_TRUE(
           rig.TickUntil([&] { return rig.engine_.Link().state == LinkState::kAnswering; }, 3));
       rig.Ticks(3);
       const Texts after = rig.second_->JournalTexts();
       EXPECT_EQ(std::count(after.begin(), after.end(), "fp105"), 1)
           << ::testing::PrintToString(after);
       EXPECT_EQ(static_cast<long>(after.size()), 1 + std::count(after.begin(), after.end(), "m?"))
           << ::testing::PrintToString(after);
       EXPECT_EQ(after.at(1), "fp105") << "right after the first status line";
       // The status bar: closed while the dialog is open, starting until the new unit's
       // first status line, then answering (a text shown again in a row counts once).
       Texts shown = rig.view_.linkTexts;
       shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
       ASSERT_GE(shown.size(), 3u) << ::testing::PrintToString(shown);
       EXPECT_EQ(shown[0], "COM15 \u00b7 closed for Comm Port");
       EXPECT_EQ(shown[1], "COM14 \u00b7 starting");
       EXPECT_EQ(shown[2].rfind("COM14 \u00b7 115200 \u00b7 last line ", 0), 0u) << shown[2];
       EXPECT_FALSE(rig.view_.IsStale(kInputFrequencyBox));
     }},
};

TEST_P(ShiftRig, TheShiftReachesTheUnitCountedFromItsFrequencyAndWithItsSign) {
  const ShiftCase& c = GetParam();
  ASSERT_TRUE(bench_.Started());
  std::ofstream(StartupFile(), std::ios::binary) << "Commport = 15\r\n" << c.savedShift << "\r\n";
  ASSERT_TRUE(engine_.WindowStart({[](SerialPort&, PortChoice&) {
                                     ADD_FAILURE() << "the port dialog showed";
                                     return PortDialogEnd::kProgramEnded;
                                   },
                                   {}}));
  const Texts startup = StartupWith(c.atStart);
  EXPECT_EQ(bench_.JournalAtLeast(startup.size()), startup);
  // The first tick's poll brings the frequency; the next tick sends the shift counted from
  // it, before its own poll, and nothing more while the frequency holds.
  Ticks(4);
  Texts polls = {"m?", "m?", "m?", "m?"};
  if (*c.followed != '\0') polls.insert(polls.begin() + 1, c.followed);
  EXPECT_EQ(AfterStart(bench_.Sim().JournalTexts()), polls);
  EXPECT_EQ(view_.GetText(kInputFrequencyBox), "12.345");
  bench_.Sim().ClearJournal();

  c.act(*this);
  engine_.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(FreqShift, ShiftRig, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorn::panel
