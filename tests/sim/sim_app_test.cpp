// The simulated unit's application mode through a pty and the panel's line profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/uart.h"
#include "sim/unit.h"
#include "tests/sim/sim_fixture.h"

namespace vorn::sim::testing {
namespace {

using std::chrono::milliseconds;

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

class SimAppTest : public SimFixture {};

TEST_F(SimAppTest, AnswersEachQueryFamilyAtNineHundredBaud) {
  Options options;
  options.pulse = {12.5, 400, 250, 80};
  options.cycles = 50;
  Begin(options, PanelProfile);

  // The status line: eight fields, first comma at position 5..9, CR LF at the end.
  const std::string status = Exchange(*port_, "m?\r\n", 40);
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status.substr(status.size() - 2), "\r\n");
  const std::string line = status.substr(0, status.size() - 2);
  const size_t comma = line.find(',') + 1;
  EXPECT_GE(comma, 5u);
  EXPECT_LE(comma, 9u);
  EXPECT_EQ(Split(line, ',').size(), 8u) << line;
  EXPECT_EQ(Split(line, ',')[0], "12.500");

  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  EXPECT_EQ(Exchange(*port_, "z?\r\n", 4), "50\r\n");
  EXPECT_EQ(Exchange(*port_, "i?\r\n", 5), "000\r\n");

  // The capture: 50 periods in 25 ns ticks around 40000 / 12.5 = 3200, with a slight
  // sweep from the first cycle to the last.
  const std::string capture = Exchange(*port_, "z\r\n", 50 * 5 + 2, 3000);
  ASSERT_GE(capture.size(), 2u);
  const auto periods = Split(capture.substr(0, capture.size() - 2), ',');
  ASSERT_EQ(periods.size(), 50u);
  for (const std::string& p : periods) {
    EXPECT_NEAR(std::stoi(p), 3200, 3200 * 0.02) << p;
  }
  EXPECT_GT(std::stoi(periods.front()), std::stoi(periods.back()));

  EXPECT_EQ(JournalOf(6), (std::vector<std::string>{"m?", "u?", "z?", "i?", "z"}));
}

TEST_F(SimAppTest, SettingCommandsAreJournalledAndShowInTheStatusLine) {
  Options options;
  options.pulse = {12.5, 100, 500, 1.2};
  Begin(options, PanelProfile);
  // As the panel sends them: no reply to any of these.
  const char* commands[] = {"s",  " ", "cm",    "d300", "D100", "l235", "L0", "e2",
                            "E3", "e", "fp291", "g10",  "w20",  "g0",   "g10"};
  std::string sent;
  for (const char* c : commands) {
    port_->SendBytes(std::string(c) + "\r\n");
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(Read(*port_, SIZE_MAX, 200), "") << "setting commands are not answered";
  const auto journal = JournalOf(std::size(commands));
  EXPECT_EQ(journal, std::vector<std::string>(std::begin(commands), std::end(commands)));

  // 12.5 kHz is 3200 ticks; "fp291" shortens it to 2909 ticks: 13.750 kHz. Width 100 uS
  // stretched by 10 %; 30.0 m; level step 235 is 6 dB under 50 mV.
  const std::string status = Exchange(*port_, "m?\r\n", 40);
  EXPECT_EQ(status, "12.500,100,500,1.2,13.750,110,30.0,25.05936\r\n");
  // A change of unit shows the same depth in the new unit.
  port_->SendBytes("cf\r\n");
  const auto fields = Split(Exchange(*port_, "m?\r\n", 40), ',');
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[6], "98.4");
}

TEST_F(SimAppTest, BaudSwitchRoundTripAsThePanelDoesIt) {
  Begin({}, PanelProfile);
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  // "u" ends with CR alone; the panel switches its own side 25 ms later and speaks at the
  // new rate 50 ms after the command.
  port_->SendBytes("u115200\r");
  std::this_thread::sleep_for(milliseconds(25));
  ASSERT_TRUE(port_->SetBaudRate(115200));
  std::this_thread::sleep_for(milliseconds(25));
  EXPECT_EQ(Exchange(*port_, "U\r\n", 13), "BAUD 115200\r\n");
  EXPECT_EQ(sim_->Baud(), 115200);
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 8), "115200\r\n");

  port_->SendBytes("u9600\r");
  std::this_thread::sleep_for(milliseconds(25));
  ASSERT_TRUE(port_->SetBaudRate(9600));
  std::this_thread::sleep_for(milliseconds(25));
  EXPECT_EQ(Exchange(*port_, "U\r\n", 11), "BAUD 9600\r\n");
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  EXPECT_EQ(JournalOf(7),
            (std::vector<std::string>{"u?", "u115200", "U", "u?", "u9600", "U", "u?"}));
}

TEST_F(SimAppTest, BytesAtTheWrongRateAreGarbageInTheCommandBufferUntilALineEnd) {
  Begin({}, PanelProfile);
  // The program's side at 115200, the unit still at 9600 (a missed "u" command). As a
  // program does, it gives the line a pause after each change before it speaks (bytes
  // written the moment the rate changes may count at either rate).
  ASSERT_TRUE(port_->SetBaudRate(115200));
  std::this_thread::sleep_for(milliseconds(25));
  EXPECT_EQ(Exchange(*port_, "m?\r\n", 1, 400), "");
  EXPECT_EQ(JournalOf(1), std::vector<std::string>{"noise 4"});
  const auto entry = sim_->Journal().at(0);
  EXPECT_EQ(entry.mode, "app");
  EXPECT_EQ(entry.baud, 9600);
  // What the unit's UART decoded stays in its command buffer: back at the right rate the
  // next line carries it and is not understood. Its line end clears the buffer, as the
  // updater's "s" CR LF does, and the line after it is read.
  const std::string garbage = Resample("m?\r\n", 115200, 9600);
  ASSERT_FALSE(garbage.empty());
  ASSERT_EQ(garbage.find_first_of("\r~"), std::string::npos) << "a line end or reset by chance";
  ASSERT_TRUE(port_->SetBaudRate(9600));
  std::this_thread::sleep_for(milliseconds(25));
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 1, 400), "");
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  EXPECT_EQ(JournalOf(3),
            (std::vector<std::string>{"noise 4", PrintableText(garbage + "u?"), "u?"}));
}

TEST_F(SimAppTest, ARepliesSentAtTheWrongRateArriveGarbled) {
  // The reply leaves the unit at 9600 after the program has already gone to 115200.
  Options options;
  options.faults = {"late:300"};
  Begin(options, PanelProfile);
  port_->SendBytes("u?\r\n");
  // The unit has taken the request (its reply is 300 ms away) before the rate changes.
  ASSERT_EQ(JournalOf(1), std::vector<std::string>{"u?"});
  ASSERT_TRUE(port_->SetBaudRate(115200));
  const std::string garbled = Read(*port_, SIZE_MAX, 800);
  EXPECT_FALSE(garbled.empty());
  EXPECT_EQ(garbled.find("9600"), std::string::npos) << garbled;
}

TEST_F(SimAppTest, TwoTildesRestartIntoTheBootLoaderAtItsRate) {
  Begin({}, UpdaterProfile);
  // The updater's detection: identify at 9600, reset, 100 ms, then 115200 and 100 ms.
  ASSERT_TRUE(port_->SetBaudRate(9600));
  EXPECT_EQ(Exchange(*port_, "i?\r\n", 5), "000\r\n");
  port_->SendBytes("~~");
  std::this_thread::sleep_for(milliseconds(100));
  ASSERT_TRUE(port_->SetBaudRate(115200));
  std::this_thread::sleep_for(milliseconds(100));
  const std::string id = Exchange(*port_, Bytes({0x09}), 8);
  ASSERT_EQ(id.size(), 8u) << [&] {
    std::string all;
    for (const JournalEntry& e : sim_->Journal()) all += JournalLine(e) + "\n";
    return all;
  }();
  EXPECT_EQ(id.substr(0, 2), Bytes({0x63, 0x00}));
  EXPECT_TRUE(sim_->InBootLoader());
  const auto journal = sim_->Journal();
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[1].text, "~");
  EXPECT_EQ(journal[2].text, "~");
  EXPECT_EQ(journal[2].mode, "app");
  EXPECT_EQ(journal[3].text, "09");
  EXPECT_EQ(journal[3].mode, "boot");
  EXPECT_EQ(journal[3].baud, 115200);
}

// A unit still resetting hears nothing: a request inside the start-up delay is lost
// whole, one after it is answered. Whether the request came inside the delay is the
// unit's own record (its journal's times); a try that a busy machine made too late is
// made again.
TEST_F(SimAppTest, TheBootLoaderListensOnlyAfterItsStartUpDelay) {
  for (int delayMs : {kDefaultBootDelayMs, 400}) {
    SCOPED_TRACE(delayMs);
    bool inside = false;
    for (int attempt = 0; attempt < 5 && !inside; ++attempt) {
      Options options;
      options.bootDelayMs = delayMs;
      Begin(options, UpdaterProfile);
      ASSERT_TRUE(port_->SetBaudRate(9600));
      port_->SendBytes("~~");
      const auto reset = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(milliseconds(30));  // the unit takes them at 9600
      ASSERT_TRUE(port_->SetBaudRate(115200));
      port_->SendBytes(Bytes({0x02, 0x00, 0x00, 0x00}));
      std::this_thread::sleep_for(milliseconds(delayMs + 20) -
                                  (std::chrono::steady_clock::now() - reset));
      const std::string early = Read(*port_, 1, 0);
      const auto before = sim_->Journal();
      ASSERT_GE(before.size(), 3u) << ::testing::PrintToString(sim_->JournalTexts());
      inside = before[2].ms - before[1].ms < delayMs;
      if (inside) {
        EXPECT_EQ(early, "") << "no page for a request sent while resetting";
        EXPECT_EQ(Exchange(*port_, Bytes({0x09}), 8).size(), 8u);
        const auto journal = sim_->Journal();
        ASSERT_EQ(journal.size(), 4u) << ::testing::PrintToString(sim_->JournalTexts());
        EXPECT_EQ(journal[2].text, "lost 4");
        EXPECT_EQ(journal[2].mode, "boot");
        EXPECT_EQ(journal[3].text, "09");
        EXPECT_GE(journal[3].ms - journal[1].ms, delayMs);
      } else {
        // Sent after the delay: answered as any request.
        EXPECT_EQ(before[2].text, "02 00 00 00");
      }
      port_.reset();
      sim_.reset();
    }
    EXPECT_TRUE(inside) << "no try sent its request inside the delay";
  }
}

TEST_F(SimAppTest, IdentifyAnswersFiveBytesThatOnlyA2CStartsWith000) {
  for (Model model : {Model::One, Model::Two}) {
    Options options;
    options.model = model;
    Begin(options, PanelProfile);
    const std::string reply = Exchange(*port_, "i?\r\n", 5);
    EXPECT_EQ(reply.size(), 5u) << ModelName(model);
    EXPECT_NE(reply.substr(0, 3), "000") << ModelName(model);
    port_.reset();
    sim_.reset();
  }
}

TEST_F(SimAppTest, PortReopensAndTheJournalFileRecordsEachCommand) {
  const std::string journal = (ports_.Root() / "journal.txt").string();
  Options options;
  options.journalFile = journal;
  Begin(options, PanelProfile);
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  // The programs close and reopen the port (the Comm Port menu, a second program run).
  port_->ClosePort();
  ASSERT_TRUE(port_->OpenPort());
  EXPECT_EQ(Exchange(*port_, "i?\r\n", 5), "000\r\n");
  port_.reset();
  sim_->Stop();
  std::ifstream in(journal);
  std::string first, second, rest;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, rest));
  EXPECT_NE(first.find(" app    9600 u?"), std::string::npos) << first;
  EXPECT_NE(second.find(" app    9600 i?"), std::string::npos) << second;
}

TEST_F(SimAppTest, PublishMakesTheFolderAndStopTakesItAwayAgain) {
  Simulator sim;
  ASSERT_TRUE(sim.Start());
  const auto folder = ports_.Root() / "made" / "ports";
  ASSERT_TRUE(sim.Publish(folder.string(), 3));
  EXPECT_EQ(std::filesystem::read_symlink(folder / "COM3"), sim.DevicePath());
  sim.Stop();
  EXPECT_FALSE(std::filesystem::exists(ports_.Root() / "made"))
      << "while a ports folder exists the programs see no other ports";
}

TEST_F(SimAppTest, WireSpeedPacesBytesAtTheLineRate) {
  Options options;
  options.wireSpeed = true;
  options.cycles = 100;
  Begin(options, PanelProfile);
  // 100 periods of about 800 ticks (50 kHz): some 400 bytes, 1.04 ms each at 9600 baud.
  const auto t0 = std::chrono::steady_clock::now();
  const std::string capture = Exchange(*port_, "z\r\n", 100 * 4 + 1, 5000);
  const int64_t ms = MsSince(t0);
  ASSERT_GT(capture.size(), 390u);
  ASSERT_EQ(capture.substr(capture.size() - 2), "\r\n");
  EXPECT_GE(ms, static_cast<int64_t>(capture.size() * 1.04) - 5);
}

}  // namespace
}  // namespace vorn::sim::testing
