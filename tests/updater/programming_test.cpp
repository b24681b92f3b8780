// Writing the program memory against the simulated test set (real time), and one update
// from end to end with a HEX file made by srecord's srec_cat.
#include "updater/programming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "sim/simulator.h"
#include "tests/updater/updater_rig.h"
#include "updater/boot_loader.h"
#include "updater/processor.h"
#include "updater/program_unit.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A unit with a PIC24HJ64GP206 (limit 0xABFE), already in its boot loader, identified and
// with page 0 read back, as ProgramUnit has it before the file is loaded.
struct BootRig {
  explicit BootRig(std::vector<std::string> faults = {}, bool wireSpeed = false) {
    sim::Options o;
    o.deviceId = 0x0041;
    o.faults = std::move(faults);
    o.wireSpeed = wireSpeed;
    sim = std::make_unique<sim::Simulator>(o);
    started = sim->Start();
    rig = std::make_unique<Rig>(sim->DevicePath(), 1);
    sim->EnterBootLoader();
  }
  UpdateRun& u() { return *rig->updater; }
  bool Prepare() {
    if (!started || ReadTargetId(u()) != Flow::Go) return false;
    u().pageZeroReadCount = ReadProgramPage(u(), 0);
    sim->ClearJournal();
    rig->view.statusLines.clear();
    return true;
  }
  // Program addresses of the page writes, in order.
  std::vector<std::string> PageHeaders() const {
    std::vector<std::string> headers;
    for (const std::string& t : sim->JournalTexts()) {
      if (t.rfind("03 ", 0) == 0) headers.push_back(t.substr(0, 11));
    }
    return headers;
  }
  std::unique_ptr<sim::Simulator> sim;
  bool started = false;
  std::unique_ptr<Rig> rig;
};

TEST(WriteFirmwareImage, WritesThePagesUpToEndAddressSkippingTheBootLoader) {
  struct Case {
    uint32_t endAddress;
    std::vector<std::string> headers;
  };
  const std::vector<Case> cases = {
      {0x1000, {"03 00 00 00"}},
      {0x1800, {"03 00 00 00", "03 00 0C 00"}},
      {0x2000, {"03 00 00 00", "03 00 0C 00", "03 00 10 00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endAddress);
    BootRig r;
    ASSERT_TRUE(r.Prepare());
    r.u().firmware.endAddress = c.endAddress;
    ASSERT_EQ(WriteFirmwareImage(r.u()), Flow::Go);
    EXPECT_EQ(r.PageHeaders(), c.headers);
    EXPECT_EQ(r.u().pagesNotAcknowledged, 0);
  }
}

TEST(WriteFirmwareImage, ProgressRangeAndPositionsInFileAddresses) {
  BootRig r;
  ASSERT_TRUE(r.Prepare());
  r.u().firmware.endAddress = 0x2800;
  ASSERT_EQ(WriteFirmwareImage(r.u()), Flow::Go);
  EXPECT_THAT(r.rig->view.progressRanges, ElementsAre(std::pair<int32_t, int32_t>{0, 0x2800}));
  EXPECT_THAT(r.rig->view.progressPositions, ElementsAre(0, 0x1800, 0x2000, 0x2800, 0x3000));
}

TEST(WriteFirmwareImage, SizeCheckAgainstTheIdentifiedProcessor) {
  {
    BootRig r;
    ASSERT_TRUE(r.Prepare());
    r.u().firmware.endAddress = 0xAC00;
    EXPECT_EQ(WriteFirmwareImage(r.u()), Flow::Ended);
    ASSERT_EQ(r.rig->view.boxes.size(), 1u);
    EXPECT_EQ(r.rig->view.boxes[0].text,
              "Data File requires a larger memory model.\r\nPress OK to close");
    EXPECT_EQ(r.rig->view.boxes[0].title, "Invalid Hex File");
    EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
    EXPECT_TRUE(r.sim->JournalTexts().empty());
  }
  {
    BootRig r;  // exactly the limit passes: every page up to 0xA800 goes out
    ASSERT_TRUE(r.Prepare());
    r.u().firmware.endAddress = 0xABFE;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WriteFirmwareImage(r.u()), Flow::Go);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto headers = r.PageHeaders();
    std::printf("%zu pages in %.0f ms: %.0f ms per page\n", headers.size(), ms,
                ms / static_cast<double>(headers.size()));
    ASSERT_EQ(headers.size(), 1u + (0xA800 - 0x1800) / 0x800 + 1);
    EXPECT_EQ(headers.back(), "03 00 54 00");
  }
}

TEST(WriteFirmwareImage, PageZeroKeepsTheUnitsOwnFirstWord) {
  BootRig r;
  r.sim->SetWord(0, 0x04A1B2);  // the unit's jump to its boot loader
  r.sim->SetWord(2, 0x000C00);
  ASSERT_TRUE(r.Prepare());
  auto& image = r.u().firmware.firmwareImage;
  const uint8_t file[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::copy(std::begin(file), std::end(file), image.begin());
  r.u().firmware.endAddress = 8;
  ASSERT_EQ(WriteFirmwareImage(r.u()), Flow::Go);
  EXPECT_EQ(r.sim->Word(0), 0x04A1B2u);
  EXPECT_EQ(r.sim->Word(2), 0x776655u);  // the rest of page 0 is the file's
  EXPECT_EQ(r.sim->Word(4), 0xFFFFFFu);
}

TEST(WriteFirmwareImage, PageZeroIsNeverWrittenFromAFailedReadBack) {
  // A short reply, none, and a page with two stray bytes ahead of it.
  for (int count : {0, kPageBytes - 1, kPageBytes + 2}) {
    SCOPED_TRACE(count);
    BootRig r;
    ASSERT_TRUE(r.Prepare());
    r.u().pageZeroReadCount = count;
    r.u().firmware.endAddress = 0x1000;
    EXPECT_EQ(WriteFirmwareImage(r.u()), Flow::Ended);
    ASSERT_EQ(r.rig->view.boxes.size(), 1u);
    EXPECT_EQ(r.rig->view.boxes[0].title, "Program Memory Read Failure");
    EXPECT_THAT(r.rig->view.boxes[0].text, ::testing::EndsWith("\r\nPress OK to close"));
    EXPECT_TRUE(r.PageHeaders().empty());
  }
}

// A unit that misses an acknowledgement now and then is not one that stopped answering:
// an acknowledged page starts the count of missed ones in a row again.
TEST(WriteFirmwareImage, AnAcknowledgedPageStartsTheMissedCountAgain) {
  struct Case {
    const char* acks;  // per page written: '+' acknowledged, '-' not
    Flow flow;
    int notAcknowledged;
    const char* status;  // the last status line
  };
  const std::vector<Case> cases = {
      {"--+--+", Flow::Go, 4, ""},
      {"+---", Flow::Ended, 3,
       "The unit stopped acknowledging after Program Memory Bank &H000C00; it stays in its "
       "boot loader: press Update again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acks);
    ScriptedPeer p;
    UpdateRun& u = p.u();
    u.identified = FindProcessor(0x0041);
    ASSERT_NE(u.identified, nullptr);
    u.pageZeroReadCount = kPageBytes;
    u.readBackPage[0] = kGotoOpcode;
    const size_t pages = std::string(c.acks).size();
    // Page 0, then the pages from 0x1800 on.
    u.firmware.endAddress = kFirstPageAfterBootLoader + (pages - 2) * kPageFileBytes;
    std::vector<PeerStep> steps;
    for (size_t i = 0; i < pages; ++i) {
      if (c.acks[i] == '+') steps.push_back({(i + 1) * (4 + kPageBytes), Bytes({0x00})});
    }
    p.Script(steps);
    EXPECT_EQ(WriteFirmwareImage(u), c.flow);
    EXPECT_EQ(u.pagesWritten, static_cast<int>(pages));
    EXPECT_EQ(u.pagesNotAcknowledged, c.notAcknowledged);
    if (*c.status != '\0') {
      ASSERT_FALSE(p.rig().view.statusLines.empty());
      EXPECT_EQ(p.rig().view.statusLines.back(), c.status);
    }
  }
}

TEST(WriteFirmwareImage, LastPageOfTheLargestPartsIsErasedPastTheImage) {
  std::vector<uint8_t> image(kFirmwareImageBytes, 0x5A);
  PageBuffer page{};
  BuildPage(image, 0x2A800, page);
  // Words up to file address 0x2ABFC come from the image, the rest is erased.
  const int inside = (0x2ABFF - 0x2A800 + 3) / 4;
  for (int j = 0; j < kPageWords; ++j) {
    for (int b = 0; b < kWordBytes; ++b) {
      const uint32_t at = 0x2A800 + 4 * j + b;
      ASSERT_EQ(page[3 * j + b], at < kFirmwareImageBytes ? 0x5A : 0xFF) << j;
    }
  }
  EXPECT_EQ(page[3 * (inside - 1)], 0x5A);
  EXPECT_EQ(page[3 * inside], 0xFF);
}

TEST(WriteFirmwareImage, LostLineStopsAtOnceNamingThePage) {
  // The unit answers the identification, the read-back and the first page, then the
  // line dies.
  BootRig r({"unplug:3"});
  ASSERT_TRUE(r.Prepare());
  r.u().firmware.endAddress = 0x4000;
  r.rig->clock.sleeps.clear();
  EXPECT_EQ(WriteFirmwareImage(r.u()), Flow::Ended);
  // The first page's pauses and its acknowledgement; of the second, the pause after its
  // header: its data find the line dead, and nothing is waited for after that.
  EXPECT_EQ(r.u().pagesWritten, 2);
  EXPECT_EQ(r.u().pagesNotAcknowledged, 0);
  EXPECT_THAT(r.rig->clock.sleeps, ElementsAre(kWriteHeaderPauseMs, kWriteDataPauseMs,
                                               kWriteAckAttemptPauseMs, kWriteHeaderPauseMs));
  ASSERT_EQ(r.rig->view.boxes.size(), 1u);
  EXPECT_EQ(r.rig->view.boxes[0].text,
            "Keep the unit switched on.\r\nThe connection to the VORN Unit was lost while "
            "writing Program Memory Bank: "
            "&H000C00. Check the adapter and its cable, then press Update again.\r\nPress OK to "
            "close");
  EXPECT_EQ(r.rig->view.boxes[0].title, "Connection Lost");
  EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// At the pace of a real line (115200 baud), pages go out and are acknowledged one after
// the other. How soon each is acknowledged is a figure of ./bench ("page write").
TEST(BootLoaderOnTheLine, PagesAreWrittenAndAcknowledgedInTurn) {
  BootRig r({}, /*wireSpeed=*/true);
  ASSERT_TRUE(r.Prepare());
  std::vector<uint8_t> page(kPageBytes, 0x5A);
  for (uint32_t address : {0xC00u, 0x1000u, 0x1400u}) {
    ASSERT_TRUE(WriteProgramPage(r.u(), address, page));
    EXPECT_EQ(r.sim->Word(address), 0x5A5A5Au);
  }
  std::vector<std::string> writes;
  for (const std::string& t : r.sim->JournalTexts()) {
    if (t.rfind("03 ", 0) == 0) writes.push_back(t);
  }
  EXPECT_THAT(writes, ::testing::ElementsAre(::testing::StartsWith("03 00 0C 00"),
                                             ::testing::StartsWith("03 00 10 00"),
                                             ::testing::StartsWith("03 00 14 00")));
}

TEST(BootLoaderOnTheLine, AShortReplyEndsAfterAbout500MsWithZero) {
  BootRig r({"short:1"}, /*wireSpeed=*/true);
  r.sim->SetWord(0x400, 0x123456);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadProgramPage(r.u(), 0x400), 0);
  const double ms = MsSince(start);
  EXPECT_GE(ms, kReadPagePauseMs + 500 - 1);
  const RxBuffer& rb = r.u().readBackPage;
  EXPECT_EQ(rb[0], 0x12);
  EXPECT_EQ(rb[1], 0x34);
  EXPECT_EQ(rb[2], 0x56);
  EXPECT_EQ(rb[kPageBytes - 2], 0xFF);  // the last byte that came
  EXPECT_EQ(rb[kPageBytes - 1], ' ');
}

// What verification costs on a line that carries bytes no faster than 115200 baud: the
// write and the read-back of the same pages, timed apart. Prints the figures.
TEST(VerifyFirmwareImage, CostPerPageAtLineSpeed) {
  BootRig r({}, true);
  ASSERT_TRUE(r.Prepare());
  auto& image = r.u().firmware.firmwareImage;
  std::mt19937 random(7);
  for (uint32_t a = 0; a < 0x4000; ++a) image[a] = static_cast<uint8_t>(random());
  r.u().firmware.endAddress = 0x3FFE;
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  ASSERT_EQ(WriteFirmwareImage(r.u()), Flow::Go);
  const auto t1 = Clock::now();
  ASSERT_EQ(VerifyFirmwareImage(r.u()), Flow::Go);
  const auto t2 = Clock::now();
  const auto pages = static_cast<double>(r.PageHeaders().size());
  ASSERT_EQ(pages, 6);
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("at line speed: write %.0f ms per page, read back and compare %.0f ms per page\n",
              ms(t1 - t0) / pages, ms(t2 - t1) / pages);
  EXPECT_EQ(r.sim->Word(0x1000),
            uint32_t(image[0x2000] | image[0x2001] << 8 | image[0x2002] << 16));
}

// Every reply with a late tail (2 bytes 50 to 100 ms after it), which lands in the next
// page's read-back: each spoiled read is read again once the line has settled, so the
// pages are judged on clean reads and none is rewritten or called bad.
TEST(VerifyFirmwareImage, LateTailsSpoilNoVerdict) {
  BootRig r({"stray:2"});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(ReadTargetId(r.u()), Flow::Go);
  SettleLine(r.u());
  r.u().pageZeroReadCount = ReadProgramPage(r.u(), 0);
  ASSERT_EQ(r.u().pageZeroReadCount, kPageBytes);
  auto& image = r.u().firmware.firmwareImage;
  std::mt19937 random(11);
  for (uint32_t a = 0; a < 0x4000; ++a) image[a] = static_cast<uint8_t>(random());
  r.u().firmware.endAddress = 0x3FFE;
  ASSERT_EQ(WriteFirmwareImage(r.u()), Flow::Go);
  r.rig->view.statusLines.clear();
  ASSERT_EQ(VerifyFirmwareImage(r.u()), Flow::Go);
  for (const std::string& line : r.rig->view.statusLines) {
    EXPECT_EQ(line.rfind("Verifying ", 0), 0u) << line;
  }
  for (uint32_t a = 0x1800; a < 0x4000; a += 4) {
    ASSERT_EQ(r.sim->Word(a / 2), uint32_t(image[a] | image[a + 1] << 8 | image[a + 2] << 16))
        << "program address " << a / 2;
  }
}

// From the unit's application to "Programming Completed" with a file srec_cat made from
// random data: program memory below and above 64K (extended address records) and the
// configuration region.
TEST(ProgramUnit, UpdatesTheUnitWithAFileMadeBySrecCat) {
  ScopedEmptyFolder folder;
  std::mt19937 random(20261212);
  std::vector<uint8_t> image(kFirmwareImageBytes, kErasedByte);
  auto fill = [&](uint32_t from, uint32_t to, const std::string& name) {
    std::ofstream out(folder.Path() / name, std::ios::binary);
    for (uint32_t a = from; a < to; ++a) {
      image[a] = static_cast<uint8_t>(random());
      out.put(static_cast<char>(image[a]));
    }
  };
  fill(0x0000, 0x2400, "low.bin");    // pages 0, (boot loader: skipped), 0xC00, 0x1000
  fill(0xFF00, 0x10300, "high.bin");  // across 64K
  std::vector<uint8_t> config(32);
  {
    std::ofstream out(folder.Path() / "config.bin", std::ios::binary);
    for (auto& b : config) {
      b = static_cast<uint8_t>(random());
      out.put(static_cast<char>(b));
    }
  }
  const std::string cmd = "cd '" + folder.Path().string() +
                          "' && srec_cat low.bin -binary high.bin -binary -offset 0xFF00 "
                          "config.bin -binary -offset 0x1F00000 -o VORN7QC_V0200.hex -intel "
                          "-address-length=4 > srec.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "srec_cat failed";
  {
    std::ifstream hex(folder.Path() / "VORN7QC_V0200.hex");
    std::string text((std::istreambuf_iterator<char>(hex)), {});
    ASSERT_NE(text.find(":020000040001F9"), std::string::npos);  // an extended address record
  }

  sim::Options o;
  o.deviceId = 0x005D;  // PIC24HJ128GP206
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.Start());
  // Markers in the boot loader's pages and the unit's own first word.
  sim.SetWord(0x000, 0x040C00);
  sim.SetWord(0x400, 0x123456);
  sim.SetWord(0xBFE, 0x654321);
  Rig rig(sim.DevicePath(), 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ProgramUnit(*rig.updater));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint32_t endAddress = 0x10300;
  const int pages = 1 + static_cast<int>((endAddress - 0x1800) / 0x800) + 1;
  std::printf("update of %d pages took %.1f s\n", pages, seconds);

  EXPECT_EQ(rig.view.statusLines.back(), "Programming Completed");
  EXPECT_THAT(rig.view.statusLines, ::testing::Contains("Process Data File:  VORN7QC_V0200.hex"));
  EXPECT_TRUE(rig.view.fileDialogs.empty());
  EXPECT_EQ(rig.updater->firmware.endAddress, endAddress);
  EXPECT_FALSE(sim.InBootLoader());

  EXPECT_EQ(sim.Word(0x000), 0x040C00u);
  EXPECT_EQ(sim.Word(0x400), 0x123456u);
  EXPECT_EQ(sim.Word(0xBFE), 0x654321u);
  int compared = 0;
  for (uint32_t a = 4; a < 0x10800; a += 4) {
    if (a >= 0x800 && a < 0x1800) continue;
    const uint32_t expected = image[a] | image[a + 1] << 8 | image[a + 2] << 16;
    ASSERT_EQ(sim.Word(a / 2), expected) << "program address " << std::hex << a / 2;
    ++compared;
  }
  EXPECT_EQ(compared, 0x10800 / 4 - 1 - 0x1000 / 4);
  std::array<uint8_t, 24> groups{};
  for (int g = 0; g < 8; ++g) {
    groups[3 * g] = config[4 * g + 2];
    groups[3 * g + 1] = config[4 * g];
    groups[3 * g + 2] = config[4 * g + 1];
  }
  EXPECT_EQ(sim.ConfigGroups(), groups);
}

}  // namespace
}  // namespace vorn::updater::testing
