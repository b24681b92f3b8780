// The unit does not stay where the panel left it: a panel that died left it at 115200, the
// adapter is pulled and put back, the unit is switched off and on, the operator changes to
// another unit, a capture gets no answer or takes seconds to arrive, the settings file is
// read-only. One table against the simulated test set: each row says what the window shows
// (the status bar's link and message parts, the boxes, the questions it asks) and that the
// unit ends with the window's settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/control_ids.h"
#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/panel_engine.h"
#include "sim/simulator.h"
#include "tests/panel/as_nobody.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;
using Texts = std::vector<std::string>;
using testing::RecordingView;

constexpr int kPort = 15;
constexpr int kSecondPort = 14;
// The status bar's link part (prefixes: a time follows).
const char* const kDisconnected = "COM15 \u00b7 disconnected since ";
const char* const kNoReplyPrefix = "COM15 \u00b7 no reply since ";
const char* const kStarting = "COM15 \u00b7 starting";
const char* const kAnswering = "COM15 \u00b7 115200 \u00b7 last line ";

// What the window tells the unit in every row: the bottom at 45.0 ft.
const Texts kWindowSettings = {"cf", "d450", "l255", "e", "D150", "L255"};
Texts Then(Texts head, const Texts& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
// The rate exchange and "s" that end every start-up exchange.
const Texts kToFullSpeed = {"u?", "u115200", "U", "s"};

// Field 7 of a status line: the bottom depth the unit holds.
std::string BottomDepthOf(const std::string& status) {
  size_t at = 0;
  for (int comma = 0; comma < 6; ++comma) at = status.find(',', at) + 1;
  return status.substr(at, status.find(',', at) - at);
}

// The journal from the last `marker` on ("" when it never came).
Texts From(const Texts& journal, const std::string& marker) {
  const auto it = std::find(journal.rbegin(), journal.rend(), marker);
  if (it == journal.rend()) return {};
  return Texts(it.base() - 1, journal.end());
}

// The first entries of a journal, as many as `want` has; later polls may follow them.
Texts Head(Texts journal, const Texts& want) {
  if (journal.size() > want.size()) journal.resize(want.size());
  return journal;
}

// Waits (bounded) until the unit's journal holds n entries.
Texts JournalOf(sim::Simulator& unit, size_t n) {
  Texts texts = unit.JournalTexts();
  for (int waited = 0; texts.size() < n && waited < 3000; waited += 5) {
    std::this_thread::sleep_for(Ms(5));
    texts = unit.JournalTexts();
  }
  return texts;
}

bool Contains(const Texts& texts, const std::string& prefix) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

class UnitStateRig;

struct UnitStateCase {
  const char* name;
  sim::Options unit;
  // What happens once the panel runs with the window's settings.
  std::function<void(UnitStateRig&)> act;
  // The link part's texts (prefixes) the window showed on the way, in order.
  Texts shown;
  // What the status bar's message part says at the end.
  std::string finalStatus;
};

void PrintTo(const UnitStateCase& c, std::ostream* out) { *out << c.name; }

class UnitStateRig : public ::testing::TestWithParam<UnitStateCase> {
 public:
  std::string StartupFile() const { return (bench_.Ports().Root() / "VORN_7Q2C.ini").string(); }

  // One tick of the window's 1000 ms timer, with what the reader posts run as the window's
  // event loop would, until the next tick is due.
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
  // Ticks until `done` holds, at most `ticks` of them; true when it did.
  bool TickUntil(const std::function<bool()>& done, int ticks) {
    for (int i = 0; i < ticks && !done(); ++i) Tick();
    return done();
  }
  bool Answering() const {
    return engine_.Link().state == LinkState::kAnswering && !view_.IsStale(kInputFrequencyBox);
  }
  bool StaleWhileSaying(const std::string& prefix) const {
    return view_.linkText.rfind(prefix, 0) == 0 && view_.IsStale(kInputFrequencyBox) &&
           view_.IsStale(kWidthDisplayBox);
  }
  void Capture() {
    hooks_.captureCycles = [this] {
      CaptureCycles(engine_.State(), view_, engine_.Commands(), engine_.PauseClock());
    };
    handler_.OnCommand(kUpdateButton, kClickedCode);
  }

  testing::SimBench bench_{kPort, GetParam().unit};
  RecordingView view_;
  PanelEngine engine_{view_, SystemClock(), StartupFile()};
  PanelEventHooks hooks_;
  PanelEventHandler handler_{engine_, [this] {
                               PanelEventHooks h;
                               h.captureCycles = [this] { hooks_.captureCycles(); };
                               h.choosePort = [this](SerialPort& p, PortChoice& c) {
                                 return hooks_.choosePort(p, c);
                               };
                               return h;
                             }()};
  // Kept here so that a second unit outlives the engine's use of it.
  std::unique_ptr<sim::Simulator> second_;
  bool checkedUnit_ = false;
};

sim::Options Unit(std::vector<std::string> faults = {}, int startBaud = 9600) {
  sim::Options o;
  o.faults = std::move(faults);
  o.startBaud = startBaud;
  return o;
}

const UnitStateCase kCases[] = {
    // Start-up: 10 requests; the depth: 1; two polls. The line dies at the third.
    {"replug",
     Unit({"replug:13"}),
     [](UnitStateRig& rig) {
       ASSERT_TRUE(rig.TickUntil([&] { return rig.StaleWhileSaying(kDisconnected); }, 6));
       EXPECT_FALSE(rig.engine_.Port().IsOpen());
       rig.bench_.Sim().ClearJournal();
       // Put back 2 s after it was pulled; the panel finds it within a second.
       ASSERT_TRUE(rig.TickUntil([&] { return rig.bench_.Sim().Replugs() == 1; }, 4));
       ASSERT_TRUE(rig.TickUntil([&] { return rig.engine_.Port().IsOpen(); }, 2));
       // The unit kept 115200 and its settings; it is asked there first, brought to 9600
       // and given the window's settings all the same.
       const Texts want = Then(Then({"u?", "u9600", "U"}, kWindowSettings), kToFullSpeed);
       EXPECT_EQ(Head(rig.bench_.JournalAtLeast(want.size()), want), want);
     },
     {kDisconnected, kStarting, kAnswering},
     ""},
    {"power_cycle",
     Unit({"powercycle:4"}),
     [](UnitStateRig& rig) {
       ASSERT_TRUE(rig.TickUntil([&] { return rig.bench_.Sim().PowerCycles() == 1; }, 6));
       ASSERT_TRUE(rig.TickUntil([&] { return rig.StaleWhileSaying(kNoReplyPrefix); }, 5));
       // 5 s after the last status line "u?" goes out at 9600, and the restarted unit
       // answers it: the window's settings go to it again.
       ASSERT_TRUE(rig.TickUntil([&] { return rig.Answering(); }, 5));
       const Texts want = Then(kWindowSettings, kToFullSpeed);
       EXPECT_EQ(Head(From(rig.bench_.Sim().JournalTexts(), "cf"), want), want);
     },
     {kNoReplyPrefix, kStarting, kAnswering},
     ""},
    // The unit was left at 115200 by a panel that ended without its closing exchange.
    {"killed_panel_restarted",
     Unit({}, 115200),
     [](UnitStateRig& rig) {
       const Texts journal = rig.bench_.Sim().JournalTexts();
       // The settings at 9600 were noise; the unit answered at 115200, went back to 9600
       // and got them again.
       EXPECT_TRUE(Contains(journal, "noise"));
       const Texts want = Then(Then({"u9600", "U"}, {"cf", "d300", "l255", "e", "D150", "L255"}),
                               Then(kToFullSpeed, {"d450"}));
       EXPECT_EQ(Head(From(journal, "u9600"), want), want);
     },
     {},
     ""},
    {"port_change",
     Unit(),
     [](UnitStateRig& rig) {
       rig.second_ = std::make_unique<sim::Simulator>();
       ASSERT_TRUE(rig.second_->Start());
       ASSERT_TRUE(rig.second_->Publish(rig.bench_.Ports().Folder().string(), kSecondPort));
       rig.hooks_.choosePort = [](SerialPort& port, PortChoice& choice) {
         port.ClosePort();  // as the dialog does in menu mode
         choice.portText = std::to_string(kSecondPort);
         return PortDialogEnd::kOk;
       };
       rig.bench_.Sim().ClearJournal();
       rig.handler_.OnCommand(kCommPortMenu, kClickedCode);
       EXPECT_EQ(rig.engine_.State().portChoice.portNumber, kSecondPort);
       // The unit it left answered: it was put back to 9600 first, as a Quit does.
       EXPECT_EQ(Head(rig.bench_.JournalAtLeast(3), {"u?", "u9600", "U"}),
                 Texts({"u?", "u9600", "U"}));
       EXPECT_EQ(rig.bench_.Sim().Baud(), 9600);
       // The second unit gets the whole start-up exchange with the window's settings.
       const Texts want = Then(kWindowSettings, kToFullSpeed);
       EXPECT_EQ(Head(JournalOf(*rig.second_, want.size()), want), want);
       EXPECT_EQ(rig.second_->Baud(), 115200);
       rig.checkedUnit_ = true;
       ASSERT_TRUE(rig.TickUntil([&] { return rig.Answering(); }, 3));
       EXPECT_EQ(BottomDepthOf(rig.second_->StatusLine()), "45.0");
     },
     {"COM14 \u00b7 starting", "COM14 \u00b7 115200 \u00b7 last line "},
     ""},
    {"capture_unit_silent",
     Unit(),
     [](UnitStateRig& rig) {
       rig.Capture();
       ASSERT_EQ(rig.engine_.State().cycleCount, 200);
       const Texts graph = rig.view_.graph;
       const std::string freq = rig.view_.texts[kCycleFreqBox];
       ASSERT_FALSE(freq.empty());
       rig.bench_.Sim().SetSilent(true);
       rig.Capture();
       // Nothing made up from the last status line: graph, count and boxes as they were.
       EXPECT_EQ(rig.view_.graph, graph);
       EXPECT_EQ(rig.engine_.State().cycleCount, 200);
       EXPECT_EQ(rig.view_.texts[kCycleFreqBox], freq);
       EXPECT_TRUE(rig.view_.IsEnabled(kUpdateButton));
       EXPECT_EQ(rig.bench_.Sim().JournalTexts().back(), "z?") << "no \"z\" without a count";
       rig.bench_.Sim().SetSilent(false);
     },
     {},
     kNoCaptureText},
    // 10,000 cycles take about 5 s on the line at 115200 baud.
    {"long_capture_wire_speed",
     [] {
       sim::Options o;
       o.wireSpeed = true;
       o.cycles = 10000;
       return o;
     }(),
     [](UnitStateRig& rig) {
       const auto t0 = std::chrono::steady_clock::now();
       rig.Capture();
       const auto ms = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
       std::printf("[ measure ] 10,000-cycle capture at wire speed: %lld ms\n",
                   static_cast<long long>(ms.count()));
       EXPECT_GT(ms.count(), 2600) << "longer than a plain reply's wait";
       EXPECT_EQ(rig.engine_.State().cycleCount, 2500);
       const Texts& graph = rig.view_.graph;
       EXPECT_NE(std::find(graph.begin(), graph.end(), "2500cyc"), graph.end());
       EXPECT_EQ(std::count(graph.begin(), graph.end(), "line"), 2499);
       // The unit measures a 50 kHz pulse: cycle 1 is near it, never the count line.
       EXPECT_NEAR(std::stod(rig.view_.texts[kCycleFreqBox]), 50.0, 1.0);
     },
     {},
     "Capture cut to 2,500 of 10,000 cycles"},
    // Quit cannot save: the window asks, and stays open on Cancel (the default); OK ends
    // it. The file is left as it was either way.
    {"read_only_startup_file",
     Unit(),
     [](UnitStateRig& rig) {
       const std::string file = rig.StartupFile();
       const std::string before = "Commport = 15\r\nBottom_Depth = 12\r\n";
       std::ofstream(file, std::ios::binary) << before;
       ::chmod(file.c_str(), 0444);
       // The folder itself lets anyone make files: only the file's own bits keep it.
       ::chmod(rig.bench_.Ports().Root().c_str(), 0777);
       struct stat old {};
       ASSERT_EQ(::stat(file.c_str(), &old), 0);
       const std::string question =
           "VORN_7Q2C.ini is read-only: the settings of this session are not saved.";
       // Quit as a user who may not write the file (root may write any): each step's
       // outcome as one bit of the result.
       const int quit = testing::AsNobodyWhenRoot([&] {
         int fault = 0;
         rig.view_.answerOk = false;
         rig.handler_.OnCommand(kQuitButton, kClickedCode);
         if (rig.view_.questions != Texts{question}) fault |= 1;
         if (rig.view_.endResult != -1) fault |= 2;  // Cancel keeps the window
         rig.view_.answerOk = true;
         rig.handler_.OnCommand(kQuitButton, kClickedCode);
         if (rig.view_.questions.size() != 2) fault |= 8;
         if (rig.view_.endResult != 0) fault |= 16;  // OK ends it
         return fault;
       });
       EXPECT_EQ(quit, 0) << "1: no question, 2: Cancel ended the window, 8/16: OK did not";
       struct stat now {};
       ASSERT_EQ(::stat(file.c_str(), &now), 0);
       EXPECT_EQ(now.st_ino, old.st_ino) << "not replaced";
       std::ifstream in(file, std::ios::binary);
       std::stringstream text;
       text << in.rdbuf();
       EXPECT_EQ(text.str(), before);
       ::chmod(rig.bench_.Ports().Root().c_str(), 0700);
     },
     {},
     ""},
};

TEST_P(UnitStateRig, WindowTellsTheTruthAndTheUnitEndsWithItsSettings) {
  const UnitStateCase& c = GetParam();
  ASSERT_TRUE(bench_.Started());
  sim::Simulator& unit = bench_.Sim();
  ASSERT_TRUE(engine_.WindowStart({[](SerialPort&, PortChoice&) {
                                     ADD_FAILURE() << "the port dialog showed";
                                     return PortDialogEnd::kProgramEnded;
                                   },
                                   {}}));
  // The operator sets the bottom to 45.0 ft; the unit is heard.
  handler_.OnTrackMoved(kBottomDepthTrack, 450);
  ASSERT_TRUE(TickUntil([&] { return Answering(); }, 3));
  EXPECT_EQ(view_.statusText, "");
  EXPECT_EQ(view_.linkText.rfind(kAnswering, 0), 0u) << view_.linkText;
  EXPECT_EQ(BottomDepthOf(unit.StatusLine()), "45.0");
  view_.statusTexts.clear();
  view_.linkTexts.clear();

  c.act(*this);
  if (HasFatalFailure()) return;

  // In the end the unit is heard, the boxes are current, and the unit holds the window's
  // settings.
  ASSERT_TRUE(TickUntil([&] { return Answering(); }, 3));
  // The link part on the way, in order (each expected text a prefix of one shown).
  size_t next = 0;
  for (const std::string& text : view_.linkTexts) {
    if (next < c.shown.size() && text.rfind(c.shown[next], 0) == 0) ++next;
  }
  EXPECT_EQ(next, c.shown.size()) << "link part: " << ::testing::PrintToString(view_.linkTexts);

  EXPECT_EQ(view_.statusText, c.finalStatus);
  EXPECT_NE(view_.linkText.find("115200 \u00b7 last line "), std::string::npos) << view_.linkText;
  EXPECT_EQ(view_.GetText(kInputFrequencyBox), "50.000");
  EXPECT_EQ(engine_.State().bottomDepthTenths, 450) << "nothing the operator set changed";
  if (!checkedUnit_) {
    EXPECT_EQ(BottomDepthOf(unit.StatusLine()), "45.0");
  }
  engine_.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(UnitState, UnitStateRig, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Status lines as a rough unit sends them (docs/FAULTS.md): a line that lost its end or has
// the wrong shape is no status line, so the measurement boxes are never filled (nothing
// made up) and after three polls without one the status bar says so, the boxes grey; a
// late line, or one with bytes after it, still fills them and the status bar stays empty.
class StatusLineFaults : public UnitStateRig {};

const UnitStateCase kStatusLineCases[] = {
    // name, unit, (act), (shown), the status bar once it has settled
    // One byte short: the LF of each CR LF goes, and a line ends at its CR all the same.
    {"short_1", Unit({"short:1"}), nullptr, {}, ""},
    // Two: the whole line end goes, so no line ever ends.
    {"short_2", Unit({"short:2"}), nullptr, {}, kNoReplyPrefix},
    {"badstatus", Unit({"badstatus"}), nullptr, {}, kNoReplyPrefix},
    {"late", Unit({"late"}), nullptr, {}, ""},
    {"surplus", Unit({"surplus:2"}), nullptr, {}, ""},
};

TEST_P(StatusLineFaults, TheBoxesShowOnlyWholeStatusLines) {
  const UnitStateCase& c = GetParam();
  ASSERT_TRUE(bench_.Started());
  ASSERT_TRUE(engine_.WindowStart({[](SerialPort&, PortChoice&) {
                                     ADD_FAILURE() << "the port dialog showed";
                                     return PortDialogEnd::kProgramEnded;
                                   },
                                   {}}));
  if (c.finalStatus.empty()) {
    ASSERT_TRUE(TickUntil([&] { return Answering(); }, 15)) << view_.statusText;
    EXPECT_EQ(view_.GetText(kInputFrequencyBox), "50.000");
    EXPECT_EQ(view_.statusText, "");
  } else {
    ASSERT_TRUE(TickUntil([&] { return StaleWhileSaying(c.finalStatus); }, 15))
        << ::testing::PrintToString(view_.statusTexts) << " "
        << ::testing::PrintToString(bench_.Sim().JournalTexts()) << " "
        << view_.GetText(kInputFrequencyBox);
    for (const int box : {kInputFrequencyBox, kWidthDisplayBox}) {
      EXPECT_EQ(view_.texts.count(box), 0u) << "box " << box << ": " << view_.GetText(box);
    }
    EXPECT_EQ(engine_.State().inputFrequency.load(), 0.0);
  }
  engine_.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(StatusLines, StatusLineFaults, ::testing::ValuesIn(kStatusLineCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Quit with every setting at its default and the unit answering: the bottom depth and level
// are saved as the unit reports them in their boxes, the level cut to five characters. The
// file is the README's sample, byte for byte.
TEST(QuitWithTheDefaults, SavesTheBottomBoxesAsTheUnitReportsThem) {
  testing::SimBench bench{kPort, Unit()};
  ASSERT_TRUE(bench.Started());
  const std::string file = (bench.Ports().Root() / "VORN_7Q2C.ini").string();
  RecordingView view;
  PanelEngine engine{view, SystemClock(), file};
  PanelEventHandler handler{engine, PanelEventHooks{}};
  ASSERT_TRUE(engine.WindowStart({[](SerialPort&, PortChoice&) {
                                    ADD_FAILURE() << "the port dialog showed";
                                    return PortDialogEnd::kProgramEnded;
                                  },
                                  {}}));
  const auto t0 = std::chrono::steady_clock::now();
  while (view.GetText(kBottomLevelBox) != "50.00" &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
    view.RunPosted();
    handler.OnTimer();
    view.RunPosted();
    std::this_thread::sleep_for(Ms(kPollPeriodMs));
    view.RunPosted();
  }
  handler.OnCommand(kQuitButton, kClickedCode);
  engine.Shutdown();

  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "'**************************************************\r\n"
            "'** Quorvane                      **\r\n"
            "'** VORN_7Q2C.scp file Version 1.0                 **\r\n"
            "'**************************************************\r\n"
            "Commport = 15\r\n"
            "Freq_Shift =  0 ,           0\r\n"
            "Width_Stretch =  0 ,        0\r\n"
            "Bottom_Depth = 30.0\r\n"
            "Fish_Echo =  0 , 1 , 0\r\n"
            "Fish_Depth = 15\r\n"
            "Fish_Reply_Level = 50.0\r\n"
            "Bottom_Reply_Level = 50.00\r\n"
            "Depth_Units = cf\r\n"
            "LastFileLoaded  = \r\n"
            "LastFileSaved  = " +
                file + "\r\n");
}

}  // namespace
}  // namespace vorn::panel
