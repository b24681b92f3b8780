// The simulated unit's boot loader through a pty and the updater's line profile.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "sim/uart.h"
#include "sim/unit.h"
#include "tests/sim/sim_fixture.h"

namespace vorn::sim::testing {
namespace {

using std::chrono::milliseconds;

// A page of data as the updater sends it (low, middle, upper byte of each word) with
// XON and XOFF among its bytes; its CRC-32 was computed independently (zlib).
std::string TestPage() {
  std::string page;
  for (int i = 0; i < 1536; ++i) page.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
  return page;
}
constexpr const char* kTestPageCrc = "2E78FF03";

class SimBootTest : public SimFixture {
 protected:
  void BeginBoot(Options options = {}) {
    Begin(std::move(options), UpdaterProfile);
    sim_->EnterBootLoader();
  }
};

TEST_F(SimBootTest, EveryRequestGetsItsExactReplyLength) {
  Options options;
  options.deviceId = 0x0041;
  BeginBoot(options);

  const std::string id = Exchange(*port_, Bytes({0x09}), 8);
  ASSERT_EQ(id.size(), 8u);
  EXPECT_EQ(id.substr(0, 2), Bytes({0x41, 0x00})) << "device id, low byte first";

  EXPECT_EQ(Exchange(*port_, Bytes({0x02, 0x00, 0x00, 0x00}), 1536).size(), 1536u);

  // The page write: header, 10 ms, then the data, as the updater paces it.
  port_->SendBytes(Bytes({0x03, 0x00, 0x0C, 0x00}));
  std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(Exchange(*port_, TestPage(), 1).size(), 1u);

  // Configuration: one acknowledgement after each of the eight groups; the last one is
  // written, the others are flagged "leave alone" (first byte 0x01).
  port_->SendBytes(Bytes({0x07}));
  std::this_thread::sleep_for(milliseconds(50));
  for (int g = 0; g < 8; ++g) {
    EXPECT_EQ(Exchange(*port_, Bytes({g == 7 ? 0x00 : 0x01, 0xCD, g}), 1).size(), 1u)
        << "group " << g;
  }
  // The reset gets no answer and returns the unit to its application at 9600.
  EXPECT_EQ(Exchange(*port_, Bytes({0x08}), 1, 300), "");
  EXPECT_FALSE(sim_->InBootLoader());
  EXPECT_EQ(sim_->Baud(), 9600);

  std::vector<std::string> expected = {
      "09", "02 00 00 00", std::string("03 00 0C 00 +1536 crc32=") + kTestPageCrc, "07"};
  for (int g = 0; g < 7; ++g) expected.push_back("07 group 01 CD 0" + std::to_string(g));
  expected.push_back("07 group 00 CD 07");
  expected.push_back("08");
  EXPECT_EQ(JournalOf(expected.size()), expected);
  const auto groups = sim_->ConfigGroups();
  EXPECT_EQ(groups[20], 0xFF) << "left alone: the unit's own word";
  EXPECT_EQ(groups[21], 0x00);
  EXPECT_EQ(groups[22], 0xCD);
  EXPECT_EQ(groups[23], 0x07);
}

TEST_F(SimBootTest, APageWrittenReadsBackUpperByteFirst) {
  BeginBoot();
  const std::string page = TestPage();
  port_->SendBytes(Bytes({0x03, 0x00, 0x0C, 0x00}));
  std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(Exchange(*port_, page, 1).size(), 1u);

  const std::string back = Exchange(*port_, Bytes({0x02, 0x00, 0x0C, 0x00}), 1536);
  ASSERT_EQ(back.size(), 1536u);
  for (int j = 0; j < 512; ++j) {
    const std::string sent = page.substr(3 * j, 3);
    const std::string read = back.substr(3 * j, 3);
    ASSERT_EQ(read, std::string(sent.rbegin(), sent.rend())) << "word " << j;
  }
  EXPECT_EQ(sim_->Word(0xC00), 0x11'0A'03u);  // bytes 03 0A 11: low, middle, upper
  EXPECT_EQ(sim_->Word(0xBFE), 0xFFFFFFu) << "the page before stays erased";
  EXPECT_EQ(sim_->Word(0x1000), 0xFFFFFFu) << "the page after stays erased";
}

struct SignatureCase {
  Model model;
  std::string signature;  // reply bytes 2, 18 and 41 of the page at 0x400
};

TEST_F(SimBootTest, ModelSignatureAndFirstInstructionWord) {
  const SignatureCase cases[] = {
      {Model::Two, Bytes({0xE0, 0x60, 0x90})},
      {Model::One, Bytes({0xE5, 0xA0, 0x94})},
      {Model::TwoC, Bytes({0xFF, 0xFF, 0xFF})},
  };
  for (const SignatureCase& c : cases) {
    Options options;
    options.model = c.model;
    BeginBoot(options);
    const std::string page = Exchange(*port_, Bytes({0x02, 0x00, 0x04, 0x00}), 1536);
    ASSERT_EQ(page.size(), 1536u);
    EXPECT_EQ(std::string({page[1], page[17], page[40]}), c.signature) << ModelName(c.model);
    // Page 0 starts with the reset vector's first word, upper byte first.
    const std::string zero = Exchange(*port_, Bytes({0x02, 0x00, 0x00, 0x00}), 1536);
    ASSERT_EQ(zero.size(), 1536u);
    EXPECT_EQ(zero.substr(0, 3), Bytes({0x04, 0x02, 0x00}));
    EXPECT_EQ(zero.substr(6, 3), Bytes({0xFF, 0xFF, 0xFF})) << "erased after the vector";
    port_.reset();
    sim_.reset();
  }
}

TEST_F(SimBootTest, MemoryFileKeepsWhatAnUpdateWrote) {
  const std::string file = (ports_.Root() / "unit.mem").string();
  Options options;
  options.memoryFile = file;
  BeginBoot(options);
  port_->SendBytes(Bytes({0x03, 0x00, 0x0C, 0x00}));
  std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(Exchange(*port_, TestPage(), 1).size(), 1u);
  port_->SendBytes(Bytes({0x07}));
  for (int g = 0; g < 8; ++g)
    ASSERT_EQ(Exchange(*port_, Bytes({0x00, 0x20 + g, 0x30}), 1).size(), 1u);
  port_.reset();
  sim_->Stop();
  ASSERT_TRUE(std::filesystem::exists(file));

  Simulator again(options);
  ASSERT_TRUE(again.Start()) << again.LastError();
  EXPECT_EQ(again.Word(0xC00), 0x110A03u);
  EXPECT_EQ(again.Word(0xC00 + 2 * 511), sim_->Word(0xC00 + 2 * 511));
  EXPECT_EQ(again.Word(0), 0x040200u);
  EXPECT_EQ(again.ConfigGroups(), sim_->ConfigGroups());
  EXPECT_EQ(again.ConfigGroups()[3 * 7 + 1], 0x27);
  again.Stop();

  // A file that is not a memory file is refused rather than overwritten.
  { std::ofstream(file) << "@0000 040200\nnonsense here\n"; }
  Simulator bad(options);
  EXPECT_FALSE(bad.Start());
  EXPECT_NE(bad.LastError().find("line 2"), std::string::npos) << bad.LastError();
}

// Firmware reading its UART keeps a page write it has begun however long the line is
// quiet, and takes whatever its UART decodes of bytes sent at another rate as more data.
TEST_F(SimBootTest, AHalfReceivedPageWaitsAcrossPausesAndTakesWrongRateBytesAsData) {
  BeginBoot();
  const std::string page = TestPage();
  constexpr size_t kSent = 1000;
  port_->SendBytes(Bytes({0x03, 0x00, 0x0C, 0x00}) + page.substr(0, kSent));
  EXPECT_EQ(Read(*port_, 1, 400), "") << "no acknowledgement for half a page";

  // What the updater sends to a unit it takes for one in its application, at 9600, after
  // its pause (bytes written the moment the rate changes may count at either rate).
  ASSERT_TRUE(port_->SetBaudRate(9600));
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  port_->SendBytes("s\r\n");
  // Back to 115200 only once the unit has taken them (at 9600).
  ASSERT_EQ(JournalOf(1), std::vector<std::string>{"noise 3"});
  ASSERT_TRUE(port_->SetBaudRate(115200));
  const std::string garbage = Resample("s\r\n", 9600, 115200);
  ASSERT_FALSE(garbage.empty());
  ASSERT_LT(kSent + garbage.size(), page.size());
  EXPECT_EQ(sim_->Word(0xC00), 0xFFFFFFu) << "nothing written yet";

  const std::string rest = page.substr(kSent, page.size() - kSent - garbage.size());
  EXPECT_EQ(Exchange(*port_, rest, 1).size(), 1u) << "the page completed: one acknowledgement";
  const std::string stored = page.substr(0, kSent) + garbage + rest;
  for (uint32_t j = 0; j < 512; ++j) {
    const auto* w = reinterpret_cast<const uint8_t*>(stored.data()) + 3 * j;
    ASSERT_EQ(sim_->Word(0xC00 + 2 * j), uint32_t(w[0] | w[1] << 8 | w[2] << 16)) << "word " << j;
  }
  const auto journal = JournalOf(2);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].rfind("03 00 0C 00 +1536 crc32=", 0), 0u) << journal[1];
}

TEST_F(SimBootTest, PendingStartsTheBootLoaderHoldingACutPage) {
  Options options;
  options.pending = PendingWrite{0x1000, 1530};
  Begin(options, UpdaterProfile);
  EXPECT_TRUE(sim_->InBootLoader());
  EXPECT_EQ(sim_->Baud(), 115200);
  // The next six bytes complete the page, whatever they were meant to be.
  EXPECT_EQ(Exchange(*port_, Bytes({0x09, 0x02, 0x00, 0x00, 0x00, 0x09}), 1).size(), 1u);
  EXPECT_EQ(sim_->Word(0x1000), 0xAABBAAu) << "the bytes held: AA BB AA ...";
  EXPECT_EQ(sim_->Word(0x1002), 0xBBAABBu);
  EXPECT_EQ(sim_->Word(0x1000 + 2 * 510), 0x000209u);
  EXPECT_EQ(sim_->Word(0x1000 + 2 * 511), 0x090000u);
  // Free again: a request is answered.
  EXPECT_EQ(Exchange(*port_, Bytes({0x09}), 8).size(), 8u);

  // Switched off and on: the cut page is gone with the boot loader's input.
  Options cycled;
  cycled.pending = PendingWrite{0xC00, 1000};
  cycled.faults = {"powercycle:0"};
  // The boot loader entered after the cycle listens as soon as the unit is in it, so the
  // request below needs no wait for its start-up.
  cycled.bootDelayMs = 0;
  port_.reset();
  sim_.reset();
  Begin(cycled, UpdaterProfile);
  const auto t0 = std::chrono::steady_clock::now();
  while (sim_->PowerCycles() == 0 && MsSince(t0) < 5000)
    std::this_thread::sleep_for(milliseconds(5));
  ASSERT_EQ(sim_->PowerCycles(), 1);
  EXPECT_FALSE(sim_->InBootLoader());
  ASSERT_TRUE(port_->SetBaudRate(9600));
  port_->SendBytes("~~");
  const auto sent = std::chrono::steady_clock::now();
  while (!sim_->InBootLoader() && MsSince(sent) < 5000)
    std::this_thread::sleep_for(milliseconds(5));
  ASSERT_TRUE(sim_->InBootLoader());
  ASSERT_TRUE(port_->SetBaudRate(115200));
  EXPECT_EQ(Exchange(*port_, Bytes({0x09}), 8).size(), 8u) << "a request, not page data";

  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
    int dataBytes;
  };
  for (const Case& c :
       {Case{"0xC00:1000", true, 0xC00, 1000}, Case{"0:0", true, 0, 0},
        Case{"1024:1535", true, 0x400, 1535}, Case{"0xC02:10", false, 0, 0},
        Case{"0xC00:1536", false, 0, 0}, Case{"0xC00", false, 0, 0}, Case{"0xC00:", false, 0, 0},
        Case{":5", false, 0, 0}, Case{"-0x400:5", false, 0, 0}, Case{"0x1000000:5", false, 0, 0},
        Case{"0xC00:-1", false, 0, 0}, Case{"0xC00:5x", false, 0, 0}}) {
    PendingWrite p{7, 7};
    EXPECT_EQ(ParsePendingWrite(c.text, p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.programAddress, c.address) << c.text;
      EXPECT_EQ(p.dataBytes, c.dataBytes) << c.text;
      EXPECT_FALSE(p.config) << c.text;
    }
  }
  for (const auto& [text, ok, bytes] :
       {std::tuple{"config:0", true, 0}, std::tuple{"config:23", true, 23},
        std::tuple{"config:24", false, 0}, std::tuple{"config:", false, 0},
        std::tuple{"config:-1", false, 0}, std::tuple{"conf:3", false, 0}}) {
    PendingWrite p{7, 7};
    EXPECT_EQ(ParsePendingWrite(text, p), ok) << text;
    if (ok) {
      EXPECT_TRUE(p.config) << text;
      EXPECT_EQ(p.dataBytes, bytes) << text;
    }
  }
}

// A configuration write cut off inside its third group: the bytes that come next are
// stored as groups, each acknowledged, whatever they were meant to be.
TEST_F(SimBootTest, PendingConfigTakesTheNextBytesAsGroups) {
  Options options;
  options.pending = PendingWrite{0, 7, true};
  Begin(options, UpdaterProfile);
  EXPECT_TRUE(sim_->InBootLoader());
  const auto held = sim_->ConfigGroups();
  EXPECT_EQ(held[0], 0xAA);
  EXPECT_EQ(held[5], 0xBB);
  EXPECT_EQ(held[6], 0xFF) << "the cut group is not stored yet";
  // An identification request completes the third group: its acknowledgement, not an id.
  EXPECT_EQ(Exchange(*port_, Bytes({0x09, 0x09}), 1).size(), 1u);
  EXPECT_EQ(sim_->ConfigGroups()[6], 0xAA);
  EXPECT_EQ(sim_->ConfigGroups()[7], 0x09);
  EXPECT_EQ(sim_->ConfigGroups()[8], 0x09);
  // A page read's four bytes: one group more, acknowledged, and one byte held.
  EXPECT_EQ(Exchange(*port_, Bytes({0x02, 0x00, 0x04, 0x00}), 1).size(), 1u);
  EXPECT_EQ(sim_->ConfigGroups()[9], 0x02);
  // Filler bytes 0x01: the held group is completed with them (written: its first byte is
  // 00), every later one starts with 0x01 and leaves its word alone; one acknowledgement
  // a group, and bytes past the write are no request.
  EXPECT_EQ(Exchange(*port_, std::string(2, '\x01'), 1).size(), 1u);
  EXPECT_EQ(Exchange(*port_, std::string(3 * 3 + 5, '\x01'), 3).size(), 3u);
  const auto groups = sim_->ConfigGroups();
  EXPECT_EQ(HexBytes(std::string(groups.begin() + 12, groups.begin() + 15)), "00 01 01");
  for (int g = 5; g < 8; ++g) {
    EXPECT_EQ(HexBytes(std::string(groups.begin() + 3 * g, groups.begin() + 3 * g + 3)), "FF FF FF")
        << g;
  }
  EXPECT_EQ(Read(*port_, 1, 300), "") << "no acknowledgement past the eighth group";
  const auto journal = JournalOf(7);
  ASSERT_EQ(journal.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(journal.begin() + 2, journal.end()),
            (std::vector<std::string>{"07 group 00 01 01", "07 group 01 01 01", "07 group 01 01 01",
                                      "07 group 01 01 01", "01 ..."}));
  EXPECT_EQ(Exchange(*port_, Bytes({0x09}), 8).size(), 8u) << "free again";
}

// A page read at 115200 baud takes about 133 ms on a real line, and never less; paced at
// the power-up rate of 9600 baud it would take 1,600 ms. The upper bound tells the two rates
// apart, with more than a second to spare for a busy machine.
TEST_F(SimBootTest, WireSpeedPageReadKeepsTheLineRate) {
  Options options;
  options.wireSpeed = true;
  BeginBoot(options);
  const auto t0 = std::chrono::steady_clock::now();
  port_->SendBytes(Bytes({0x02, 0x00, 0x00, 0x00}));
  const std::string page = Read(*port_, 1536, 2000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  EXPECT_EQ(page.size(), 1536u);
  EXPECT_GE(ms, 125);
  EXPECT_LT(ms, 1536 * 10 * 1000 / 9600) << "bytes must not trickle slower than the line rate";
}

}  // namespace
}  // namespace vorn::sim::testing
