// Each fault of the simulated unit does what its name says, seen through the port.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>

#include "tests/sim/sim_fixture.h"

namespace vorn::sim::testing {
namespace {

using std::chrono::milliseconds;

struct FaultCase {
  const char* fault;
  bool boot;
  std::string request;
  std::string reply;  // exactly what arrives
  int notBeforeMs;    // the reply's first byte comes no earlier
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.fault << (c.boot ? " boot" : " app");
}

class SimFaultTest : public SimFixture, public ::testing::WithParamInterface<FaultCase> {};

const std::string kIdReply = Bytes({0x63, 0x00, 0x03, 0x30, 0x01, 0x02, 0x00, 0x00});

const FaultCase kCases[] = {
    {"silent", false, "u?\r\n", "", 0},
    {"silent", true, Bytes({0x09}), "", 0},
    {"short:3", false, "u?\r\n", "960", 0},
    {"short:2", true, Bytes({0x09}), kIdReply.substr(0, 6), 0},
    {"surplus:2", false, "i?\r\n", std::string("000\r\n") + Bytes({0, 0}), 0},
    {"surplus:3", true, Bytes({0x09}), kIdReply + Bytes({0, 0, 0}), 0},
    {"noack", true, Bytes({0x07, 0x01, 0xCD, 0xCD}), "", 0},
    {"noack", true, Bytes({0x09}), kIdReply, 0},
    {"late:400", false, "u?\r\n", "9600\r\n", 350},
    // By default just after the programs stop waiting: 2.6 s in the application, about
    // 600 ms after a boot-loader request.
    {"late", false, "u?\r\n", "9600\r\n", 2600},
    {"late", true, Bytes({0x09}), kIdReply, 600},
    {"badstatus", false, "m?\r\n", "STATUS 50.000,300,500,120.0,50.000,300,30.0,50.00000\r\n", 0},
    // A tail after every reply, in either mode; an acknowledgement has one too.
    {"stray:2", false, "u?\r\n", "9600\r\n" + Bytes({0xAA, 0xBB}), 0},
    {"stray:3", true, Bytes({0x09}), kIdReply + Bytes({0xAA, 0xBB, 0xAA}), 0},
    {"stray:1", true, Bytes({0x07, 0x01, 0xCD, 0xCD}), Bytes({0x06, 0xAA}), 0},
    // Only page read-backs are led by stray bytes.
    {"lead:2", true, Bytes({0x09}), kIdReply, 0},
    // XOFF after a command without reply, never inside a reply.
    {"xoff", false, "s\r\n", Bytes({0x13}), 0},
    {"xoff", false, "cm\r\n", Bytes({0x13}), 0},
    {"xoff", false, "u?\r\n", "9600\r\n", 0},
};

TEST_P(SimFaultTest, ReplyAsTheFaultShapesIt) {
  const FaultCase& c = GetParam();
  Options options;
  options.faults = {c.fault};
  Begin(options, c.boot ? UpdaterProfile : PanelProfile);
  if (c.boot) sim_->EnterBootLoader();
  const auto t0 = std::chrono::steady_clock::now();
  port_->SendBytes(c.request);
  const std::string first = Read(*port_, 1, c.reply.empty() ? 600 : c.notBeforeMs + 2000);
  const int64_t firstMs = MsSince(t0);
  const std::string reply = first + Read(*port_, SIZE_MAX, 300);
  EXPECT_EQ(reply, c.reply);
  if (!c.reply.empty()) {
    EXPECT_GE(firstMs, c.notBeforeMs);
  }
  EXPECT_FALSE(JournalOf(1).empty()) << "the request is still received";
}

INSTANTIATE_TEST_SUITE_P(Faults, SimFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           std::string name = std::to_string(param.index) + "_" + param.param.fault;
                           std::replace(name.begin(), name.end(), ':', '_');
                           return name;
                         });

class SimFaultLineTest : public SimFixture {};

TEST_F(SimFaultLineTest, ShortPageAndMissingPageAcknowledgement) {
  Options options;
  options.faults = {"short:1,noack"};
  Begin(options, UpdaterProfile);
  sim_->EnterBootLoader();
  EXPECT_EQ(Exchange(*port_, Bytes({0x02, 0x00, 0x00, 0x00}), 1536, 1000).size(), 1535u);
  port_->SendBytes(Bytes({0x03, 0x00, 0x0C, 0x00}));
  EXPECT_EQ(Exchange(*port_, std::string(1536, '\x5A'), 1, 500), "");
  EXPECT_EQ(sim_->Word(0xC00), 0x5A5A5Au) << "the page is still written";
}

TEST_F(SimFaultLineTest, XonXoffRichPageDataReachesTheUpdaterWhole) {
  Options options;
  options.faults = {"xonxoff"};
  Begin(options, UpdaterProfile);
  sim_->EnterBootLoader();
  for (int page : {0x00, 0x0C}) {
    const std::string data = Exchange(*port_, Bytes({0x02, 0x00, page, 0x00}), 1536);
    ASSERT_EQ(data.size(), 1536u) << "flow control is off: no byte is swallowed";
    const auto flow =
        std::count_if(data.begin(), data.end(), [](char b) { return b == 0x11 || b == 0x13; });
    EXPECT_GT(flow, 1500) << "page " << page;
    if (page == 0) {
      EXPECT_EQ(data.substr(0, 3), Bytes({0x04, 0x13, 0x11}));
    }
  }
}

TEST_F(SimFaultLineTest, UnplugClosesTheLineAfterNRequests) {
  Options options;
  options.faults = {"unplug:2"};
  Begin(options, PanelProfile);
  const std::string link = sim_->PublishedLink();
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  EXPECT_EQ(Exchange(*port_, "i?\r\n", 5), "000\r\n");
  EXPECT_FALSE(sim_->Unplugged());
  port_->SendBytes("m?\r\n");
  const auto t0 = std::chrono::steady_clock::now();
  while (!sim_->Unplugged() && MsSince(t0) < 2000) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_TRUE(sim_->Unplugged());
  // The program sees a dead line, and the port is gone as a pulled adapter's would be.
  EXPECT_EQ(Read(*port_, 1, 300), "");
  port_->SendBytes("m?\r\n");
  EXPECT_TRUE(port_->LineFailed());
  port_->ClosePort();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  EXPECT_EQ(sim_->PublishedLink(), "");
  EXPECT_FALSE(port_->OpenPort());
  EXPECT_EQ(JournalOf(2), (std::vector<std::string>{"u?", "i?"}));
}

TEST_F(SimFaultLineTest, FlipStoresOneWrongBitInEveryNthPageWrittenAndStillAcknowledges) {
  Options options;
  options.faults = {"flip:2"};
  Begin(options, UpdaterProfile);
  sim_->EnterBootLoader();
  const std::string data(1536, '\x5A');
  for (int page : {0x0C, 0x10, 0x14, 0x18}) {
    port_->SendBytes(Bytes({0x03, 0x00, page, 0x00}));
    EXPECT_EQ(Exchange(*port_, data, 1, 1000).size(), 1u) << "page " << page;
  }
  for (int page : {0x0C, 0x10, 0x14, 0x18}) {
    SCOPED_TRACE(page);
    const std::string back = Exchange(*port_, Bytes({0x02, 0x00, page, 0x00}), 1536);
    ASSERT_EQ(back.size(), 1536u);
    int wrongBits = 0;
    for (char b : back) wrongBits += __builtin_popcount(static_cast<uint8_t>(b ^ 0x5A));
    EXPECT_EQ(wrongBits, page == 0x10 || page == 0x18 ? 1 : 0);
  }
  const auto journal = JournalOf(8);
  EXPECT_EQ(journal[0].find("flip"), std::string::npos);
  EXPECT_NE(journal[1].find(" flip word "), std::string::npos) << journal[1];
}

TEST_F(SimFaultLineTest, StrayTailComesFiftyToAHundredMsAfterTheReply) {
  Options options;
  options.faults = {"stray:2"};
  Begin(options, UpdaterProfile);
  sim_->EnterBootLoader();
  port_->SendBytes(Bytes({0x02, 0x00, 0x00, 0x00}));
  const std::string page = Read(*port_, 1536);
  const auto pageDone = std::chrono::steady_clock::now();
  ASSERT_EQ(page.size(), 1536u);
  EXPECT_EQ(page.substr(0, 3), Bytes({0x04, 0x02, 0x00})) << "no stray byte before the page";
  // The tail's gap is a wait the simulator makes, so a busy machine can only lengthen it:
  // the test checks that it comes after the page and that its wait was made.
  const std::string tail = Read(*port_, 2, 5000);
  const int64_t tailMs = MsSince(pageDone);
  EXPECT_EQ(tail, Bytes({0xAA, 0xBB}));
  EXPECT_GE(tailMs, 40);  // the page's last byte was read up to one poll late
}

TEST_F(SimFaultLineTest, LeadBytesComeJustBeforeEachPageReadBack) {
  Options options;
  options.faults = {"lead:2"};
  Begin(options, UpdaterProfile);
  sim_->EnterBootLoader();
  for (int page : {0x00, 0x04}) {
    const std::string reply = Exchange(*port_, Bytes({0x02, 0x00, page, 0x00}), 1538);
    ASSERT_EQ(reply.size(), 1538u) << "page " << page;
    EXPECT_EQ(reply.substr(0, 2), Bytes({0xAA, 0xBB})) << "page " << page;
  }
  EXPECT_EQ(Exchange(*port_, Bytes({0x02, 0x00, 0x00, 0x00}), 1538).substr(2, 3),
            Bytes({0x04, 0x02, 0x00}));
}

// The unit takes one request and then stops reading: the program's next write finds no
// room at all, however long it waits, and the unit never sees it.
TEST_F(SimFaultLineTest, StallBacksUpTheProgramsOutput) {
  Options options;
  options.faults = {"stall:1"};
  Begin(options, UpdaterProfile);
  sim_->EnterBootLoader();
  EXPECT_EQ(Exchange(*port_, Bytes({0x09}), 8).size(), 8u) << "the request before the stall";
  EXPECT_TRUE(sim_->Stalled());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(port_->SendBytes(Bytes({0x09})), 0);
  EXPECT_GE(MsSince(t0), 900) << "one byte's allowance is 1000 ms";
  EXPECT_TRUE(port_->LineFailed()) << "a write not taken within its allowance is a lost line";
  EXPECT_EQ(Read(*port_, 1, 300), "");
  EXPECT_EQ(JournalOf(2), std::vector<std::string>{"09"});
}

TEST_F(SimFaultLineTest, StallWithoutANumberStopsReadingAtOnce) {
  Options options;
  options.faults = {"stall"};
  Begin(options, PanelProfile);
  EXPECT_TRUE(sim_->Stalled());
  EXPECT_EQ(port_->SendBytes("u?\r\n"), 0);
  EXPECT_TRUE(sim_->JournalTexts().empty());
}

// Replies reach the program in pieces: by default 1 to 16 bytes up to 1 ms apart, or N
// bytes a piece, or whole. Seen by the program as the number of reads a page takes.
// The pieces as the unit writes them (its own record of each write), whatever the reader
// on a busy machine makes of them.
TEST_F(SimFaultLineTest, RepliesArriveInPiecesUnlessTurnedOff) {
  struct Case {
    int pieces;
    size_t minWrites;
    size_t largest;  // bytes in one write at most
  };
  const Case cases[] = {{kRandomPieces, 1536 / kMaxPieceBytes, kMaxPieceBytes},
                        {8, 1536 / 8, 8},
                        {kWholeReplies, 1, 1536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces);
    std::mutex mu;
    std::vector<size_t> writes;
    Options options;
    options.pieces = c.pieces;
    options.onSent = [&](std::string_view bytes) {
      std::lock_guard lock(mu);
      writes.push_back(bytes.size());
    };
    Begin(options, UpdaterProfile);
    sim_->EnterBootLoader();
    const std::string page = Exchange(*port_, Bytes({0x02, 0x00, 0x00, 0x00}), 1536);
    ASSERT_EQ(page.size(), 1536u);
    EXPECT_EQ(page.substr(0, 3), Bytes({0x04, 0x02, 0x00}));
    port_.reset();
    sim_.reset();
    EXPECT_GE(writes.size(), c.minWrites);
    EXPECT_LE(*std::max_element(writes.begin(), writes.end()), c.largest);
    if (c.pieces == kWholeReplies) {
      EXPECT_EQ(writes.size(), 1u) << "one write, room allowing";
    }
  }
}

TEST(SimFaultSpecTest, SyntaxIsNameOrNameColonNumber) {
  std::vector<Fault> faults;
  std::string error;
  ASSERT_TRUE(ParseFaults("short:3,unplug:5,silent", faults, error)) << error;
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].kind, Fault::Kind::Short);
  EXPECT_EQ(faults[0].value, 3);
  EXPECT_EQ(faults[1].kind, Fault::Kind::Unplug);
  EXPECT_EQ(faults[1].value, 5);
  ASSERT_TRUE(ParseFaults("stray,lead:3,stall,xoff", faults, error)) << error;
  ASSERT_EQ(faults.size(), 7u);
  EXPECT_EQ(faults[3].kind, Fault::Kind::Stray);
  EXPECT_EQ(faults[3].value, 2);
  EXPECT_EQ(faults[4].value, 3);
  EXPECT_EQ(faults[5].kind, Fault::Kind::Stall);
  EXPECT_EQ(faults[5].value, 0);
  EXPECT_EQ(faults[6].kind, Fault::Kind::XOff);
  for (const char* bad : {"loud", "silent:2", "short:x", "short:-1", "", "short:", "xoff:1"}) {
    std::vector<Fault> none;
    EXPECT_FALSE(ParseFaults(bad, none, error)) << bad;
    EXPECT_TRUE(none.empty()) << bad;
  }
  Options options;
  options.faults = {"nonsense"};
  Simulator sim(options);
  EXPECT_FALSE(sim.Start());
  EXPECT_NE(sim.LastError().find("nonsense"), std::string::npos);
}

}  // namespace
}  // namespace vorn::sim::testing
