// The boot-loader exchanges byte by byte against a scripted peer on a real pty.
#include "updater/boot_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/updater/updater_rig.h"
#include "updater/processor.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;

// Builds n bytes of a fixed pattern, so a test can compare what crossed the line with what was
// sent.
std::string PatternBytes(size_t n) {
  // Every byte value, XON and XOFF included, which must cross the line untouched.
  std::string s;
  // Since 7 is odd, any run of up to 256 consecutive indices gives 256 different byte values.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + 0x11) & 0xFF));
  return s;
}

TEST(ReadProgramPage, SendsTheAddressLowByteFirstAndKeepsTheWholeReply) {
  struct Case {
    uint32_t address;
    const char* wire;
    const char* status;
  };
  // 0x400 goes out as 02 00 04 00, the command byte and then the address bytes from the lowest;
  // address 0 checks that zero bytes are still sent.
  for (const Case& c : {Case{0x400, "02 00 04 00", "Reading Program Memory Bank: &H000400"},
                        Case{0, "02 00 00 00", "Reading Program Memory Bank: &H000000"}}) {
    SCOPED_TRACE(c.wire);
    ScriptedPeer p;
    const std::string page = PatternBytes(kPageBytes);
    // The step's count is the bytes the unit has received when it answers, here the four command
    // bytes.
    p.Script({{4, page}});
    EXPECT_EQ(ReadProgramPage(p.u(), c.address), kPageBytes);
    EXPECT_EQ(HexBytes(p.Wire()), c.wire);
    EXPECT_THAT(p.rig().view.statusLines, ElementsAre(c.status));
    EXPECT_EQ(std::string(p.u().readBackPage.begin(), p.u().readBackPage.begin() + kPageBytes),
              page);
    // The buffer reaches past the page, and the slot just after the reply must still hold the
    // space filler.
    EXPECT_EQ(p.u().readBackPage[kPageBytes], ' ');
    ASSERT_FALSE(p.rig().clock.sleeps.empty());
    EXPECT_EQ(p.rig().clock.sleeps.front(), kReadPagePauseMs);
  }
}

TEST(ReadProgramPage, ShortReplyReturnsZeroAndKeepsWhatCameThenSpaces) {
  ScriptedPeer p;
  const std::string part = PatternBytes(kPageBytes - 1);
  p.Script({{4, part}});
  // Elapsed time is taken on the rig's clock, which also records the sleeps and waits checked
  // below.
  const int64_t start = p.rig().clock.NowMs();
  EXPECT_EQ(ReadProgramPage(p.u(), 0), 0);
  const RxBuffer& rb = p.u().readBackPage;
  EXPECT_EQ(std::string(rb.begin(), rb.begin() + part.size()), part);
  // Everything after the kPageBytes - 1 bytes that came, up to the buffer's end, must be spaces.
  for (size_t i = part.size(); i < rb.size(); ++i) ASSERT_EQ(rb[i], ' ') << i;
  // The pause, then a reply wait that gives up when five polls of 100 ms would have.
  EXPECT_THAT(p.rig().clock.sleeps, ElementsAre(25));
  // 25 ms for the pause plus 500 ms for five polls of 100 ms gives at least 525 ms.
  EXPECT_GE(p.rig().clock.NowMs() - start, 25 + 500);
  ASSERT_FALSE(p.rig().clock.waits.empty());
  EXPECT_LE(p.rig().clock.waits.front(), 500);
}

TEST(WriteProgramPage, HeaderPauseDataAndAnAcknowledgementOfZero) {
  struct Case {
    uint32_t address;
    const char* header;
  };
  for (const Case& c :
       {Case{0xC00, "03 00 0C 00"}, Case{0x8000, "03 00 80 00"}, Case{0x10000, "03 00 00 01"}}) {
    SCOPED_TRACE(c.header);
    ScriptedPeer p;
    const std::string page = PatternBytes(kPageBytes);
    // The acknowledgement comes only once the four header bytes and the whole page have arrived.
    p.Script({{4 + kPageBytes, Bytes({0x00})}});
    EXPECT_TRUE(WriteProgramPage(
        p.u(), c.address, std::span(reinterpret_cast<const uint8_t*>(page.data()), page.size())));
    const std::string wire = p.Wire();
    ASSERT_EQ(wire.size(), 4u + kPageBytes);
    EXPECT_EQ(HexBytes(wire.substr(0, 4)), c.header);
    EXPECT_EQ(wire.substr(4), page);
    // The ack of value 0 ends the wait at the first attempt.
    EXPECT_THAT(p.rig().clock.sleeps, ElementsAre(10, 100, 20));
  }
}

TEST(WriteProgramPage, NoAcknowledgementAfterFiveAttemptsIsReportedAsFalse) {
  ScriptedPeer p;
  std::vector<uint8_t> page(kPageBytes, 0xAB);
  const int64_t start = p.rig().clock.NowMs();
  EXPECT_FALSE(WriteProgramPage(p.u(), 0xC00, page));
  // Five attempts, each a 20 ms pause and a reply wait of about 500 ms.
  EXPECT_THAT(p.rig().clock.sleeps, ElementsAre(10, 100, 20, 20, 20, 20, 20));
  // With five attempts this is 10 + 100 + 5 × (20 + 500), at least 2710 ms.
  EXPECT_GE(p.rig().clock.NowMs() - start, 10 + 100 + kWriteAckAttempts * (20 + 500));
  // At least one reply wait for each attempt.
  EXPECT_GE(p.rig().clock.waits.size(), static_cast<size_t>(kWriteAckAttempts));
}

TEST(WriteProgramPage, StopsSendingAtOnceOnADeadLine) {
  ScriptedPeer p;
  p.peer().CloseMaster();  // the cable is pulled
  std::vector<uint8_t> page(kPageBytes, 0x55);
  // With the master closed the first write fails, and the function must return false before any of
  // its pauses.
  EXPECT_FALSE(WriteProgramPage(p.u(), 0xC00, page));
  EXPECT_TRUE(p.rig().port.LineFailed());
  // Not one of the write's pauses, nor a wait for its acknowledgement.
  EXPECT_THAT(p.rig().clock.sleeps, ::testing::IsEmpty());
  EXPECT_THAT(p.rig().clock.waits, ::testing::IsEmpty());
}

TEST(WriteConfiguration, EightGroupsAfterThePauseAndCountsMissingAcknowledgements) {
  ScriptedPeer p;
  UpdateRun& u = p.u();
  // Distinct values 0x40 to 0x57 make a dropped or reordered byte show on the wire.
  for (int i = 0; i < 24; ++i) u.firmware.configBlock[i] = static_cast<uint8_t>(0x40 + i);
  // Groups 0 to 5 acknowledged, 6 and 7 not.
  std::vector<PeerStep> steps;
  // Group g is acknowledged after 1 + 3(g + 1) bytes, the command byte and three bytes per group
  // sent so far: group 0 after 4, group 5 after 19.
  for (int g = 0; g < 6; ++g) steps.push_back({1 + 3 * (g + 1u), Bytes({0x5A})});
  p.Script(steps);
  // Missing acknowledgements are counted rather than fatal, so the flow goes on.
  EXPECT_EQ(WriteConfiguration(u), Flow::Go);
  std::string expected = Bytes({0x07});
  for (int i = 0; i < 24; ++i) expected.push_back(static_cast<char>(0x40 + i));
  EXPECT_EQ(p.Wire(), expected);
  // Eight groups with six answered leave 2.
  EXPECT_EQ(u.groupsNotAcknowledged, 2);
  EXPECT_THAT(p.rig().view.statusLines, ElementsAre("Writing Configuration Memory"));
  EXPECT_EQ(p.rig().clock.sleeps.front(), kConfigCommandPauseMs);
  // The command's pause comes first, then the pause after a group.
  EXPECT_EQ(p.rig().clock.sleeps[1], kConfigGroupPauseMs);
}

TEST(ResetProcessor, SendsTheCommandAndWaitsOneSecondWithoutReading) {
  ScriptedPeer p;
  p.peer().Write("xyz");  // must still be waiting afterwards
  // Gives the peer's bytes up to 200 × 5 ms, one second, to reach the program's port before the
  // reset starts.
  for (int i = 0; i < 200 && p.rig().port.BytesWaiting() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ResetProcessor(p.u()), Flow::Go);
  EXPECT_EQ(HexBytes(p.Wire()), "08");
  EXPECT_THAT(p.rig().clock.sleeps, ElementsAre(kResetPauseMs));
  EXPECT_THAT(p.rig().view.statusLines, ElementsAre("Resetting Processor"));
  // All three bytes still wait, so the reset neither read nor discarded input.
  EXPECT_EQ(p.rig().port.BytesWaiting(), 3);
}

TEST(ReadTargetId, IdentificationIsLowByteFirstAndSurplusBytesAreDropped) {
  ScriptedPeer p;
  p.peer().Write("old");  // late bytes of an earlier exchange are discarded first
  for (int i = 0; i < 200 && p.rig().port.BytesWaiting() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Ten bytes where eight were asked.
  p.Script({{1, Bytes({0x41, 0x00, 1, 2, 3, 4, 5, 6, 7, 8})}});
  // 41 00 read low byte first is id 0x0041, the first table row's part.
  ASSERT_EQ(ReadTargetId(p.u()), Flow::Go);
  EXPECT_EQ(HexBytes(p.Wire()), "09");
  EXPECT_THAT(p.rig().view.statusLines, ElementsAre("Reading Target ID . .", "Device ID . .0041",
                                                    "Found Valid Processor PIC24HJ64GP206"));
  ASSERT_NE(p.u().identified, nullptr);
  EXPECT_EQ(p.u().identified->lastAddress, 0x0ABFEu);
  // Only eight bytes are kept: index 7 holds the seventh data byte, 6, and indexes 8 and 9 keep
  // the space filler, so the two surplus bytes were not stored.
  EXPECT_EQ(p.u().rxBuffer[7], 6);
  EXPECT_EQ(p.u().rxBuffer[8], ' ');
  EXPECT_EQ(p.u().rxBuffer[9], ' ');
  EXPECT_EQ(p.rig().clock.sleeps.front(), kDeviceIdPauseMs);
  // A known part shows no message box.
  EXPECT_TRUE(p.rig().view.boxes.empty());
}

// A unit that answered neither the probe nor the identification gets the hint that a
// cut-off page may hold its boot loader; one that answered something does not.
TEST(ReadTargetId, UnknownShortOrMissingReplyEndsTheProgramWithoutAReset) {
  struct Case {
    const char* name;
    std::string reply;
    int16_t bootLoaderAnswered;  // what the probe found
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"unknown id",
       Bytes({0x42, 0x00, 0, 0, 0, 0, 0, 0}),
       0,
       {"Reading Target ID . .", "Device ID . .0042"}},
      {"short", Bytes({0x41, 0x00, 0, 0, 0}), 0, {"Reading Target ID . .", kNoUnitAnswerLine}},
      {"none", "", 0, {"Reading Target ID . .", kNoUnitAnswerLine}},
      {"none after the probe was answered", "", 8, {"Reading Target ID . ."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer p;
    p.u().bootLoaderAnswered = c.bootLoaderAnswered;
    // An empty reply scripts no step, so the identification waits with nothing arriving.
    if (!c.reply.empty()) p.Script({{1, c.reply}});
    EXPECT_EQ(ReadTargetId(p.u()), Flow::Ended);
    EXPECT_EQ(p.rig().view.statusLines, c.lines);
    ASSERT_EQ(p.rig().view.boxes.size(), 1u);
    EXPECT_EQ(p.rig().view.boxes[0].text, "VORN Processor ID Read Failure\r\nPress OK to close");
    EXPECT_EQ(p.rig().view.boxes[0].title, "Processor ID Failure");
    EXPECT_EQ(p.rig().view.boxes[0].buttons, Buttons::Ok);
    // Each case ends with code 0, and the wire holds only 09, so no 08 reset byte was sent.
    EXPECT_THAT(p.rig().view.endCodes, ElementsAre(0));
    EXPECT_EQ(HexBytes(p.Wire()), "09");
    EXPECT_EQ(p.u().identified, nullptr);
  }
}

TEST(ProcessorTable, KeepsItsOrderAndItsOwnLimits) {
  const auto table = ProcessorTable();
  // Indexes are zero-based, so row 11 in the comments is table[10].
  ASSERT_EQ(table.size(), 31u);
  EXPECT_STREQ(table[0].partName, "PIC24HJ64GP206");
  EXPECT_EQ(table[10].deviceId, 0x0071);
  EXPECT_EQ(table[10].lastAddress, 0x157FEu);  // row 11
  EXPECT_EQ(table[11].lastAddress, 0x2ABFEu);
  EXPECT_EQ(table[16].lastAddress, 0x0ABFEu);  // rows 17 and 18
  EXPECT_EQ(table[17].lastAddress, 0x0ABFEu);
  EXPECT_STREQ(table[30].partName, "PIC24HJ32GP302");
  EXPECT_EQ(table[30].deviceId, 0x0645);
  // FindProcessor looks up by device id and gives null for an id missing from the table, the same
  // 0x0042 the unknown-id case uses.
  EXPECT_EQ(FindProcessor(0x0F17)->partName, std::string("PIC24HJ16GP304"));
  EXPECT_EQ(FindProcessor(0x0042), nullptr);
}

}  // namespace
}  // namespace vorn::updater::testing
