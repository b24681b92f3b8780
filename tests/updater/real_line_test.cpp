// The whole update against a simulated unit on a line as rough as a bench: replies in
// pieces, a boot loader that needs its time to start, stray bytes, a stalled output.
// Every row states what the technician sees and that nothing was lost: the unit's memory
// holds the file word for word afterwards, or is untouched when the run ended early.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>

#include "sim/simulator.h"
#include "tests/updater/updater_rig.h"
#include "updater/program_unit.h"
#include "updater/unit_detection.h"

namespace vorn::updater::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The unit's own jump to its boot loader, and a marker in the boot loader's pages.
constexpr uint32_t kUnitFirstWord = 0x040C00;
constexpr uint32_t kBootLoaderMarker = 0x123456;
// The file: pages at file addresses 0x0, 0x1800 and 0x2000 (program 0x0, 0xC00, 0x1000).
constexpr uint32_t kFileEnd = 0x2400;
// Program addresses compared: up to past the last page.
constexpr uint32_t kComparedProgramEnd = 0x1400;

// Random program words in the two ranges a file for the unit fills (the fourth file byte
// of each word is 0), as an image and as Intel HEX text.
struct TestFirmware {
  std::vector<uint8_t> image = std::vector<uint8_t>(kFirmwareImageBytes, kErasedByte);
  std::string hex;

  TestFirmware() {
    std::mt19937 random(13);
    uint32_t upper = 0;
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{0, 0x800}, {0x1800, kFileEnd}}) {
      for (uint32_t a = from; a < to; ++a) image[a] = a % 4 == 3 ? 0 : uint8_t(random());
      hex += vorn::sim::HexData(from, {image.begin() + from, image.begin() + to}, upper);
    }
    hex += ":00000001FF\r\n";
  }
  uint32_t Word(uint32_t programAddress) const {
    const uint32_t a = 2 * programAddress;
    return image[a] | image[a + 1] << 8 | static_cast<uint32_t>(image[a + 2]) << 16;
  }
};

enum class Outcome {
  Completed,            // "Programming Completed", the file in the unit word for word
  CompletedOrReadFail,  // either that, or the read-back failure with the unit untouched
  ReadBackFailure,      // "Program Memory Read Failure", nothing written
  ConnectionLost,       // "Connection Lost" naming the step, nothing written
  IdFailure,            // "Processor ID Failure", nothing written
};

struct LineCase {
  const char* name;
  std::vector<std::string> faults = {};
  int pieces = sim::kRandomPieces;
  bool wireSpeed = false;
  int bootDelayMs = sim::kDefaultBootDelayMs;
  bool foundInBootLoader = false;
  Outcome outcome = Outcome::Completed;
  const char* boxText = "";  // for the ending outcomes: the box's text up to its line break
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

const LineCase kCases[] = {
    {.name = "pieces"},
    {.name = "pieces4", .pieces = 4},
    {.name = "pieces8", .pieces = 8},
    {.name = "wire", .wireSpeed = true},
    {.name = "bootloader", .foundInBootLoader = true},
    {.name = "bootloader_wire", .wireSpeed = true, .foundInBootLoader = true},
    // The XOFF after "s" goes with the rest of the discarded flush.
    {.name = "xoff", .faults = {"xoff"}},
    // Page data full of XON and XOFF bytes passes both ways, read-back included.
    {.name = "xonxoff", .faults = {"xonxoff"}},
    // A tail after every reply: the identification may miss the 2C (a reply of seven
    // bytes), and a tail may join page 0's read-back; either way the first word is only
    // ever the unit's own.
    {.name = "stray", .faults = {"stray:2"}, .outcome = Outcome::CompletedOrReadFail},
    {.name = "stray_wire",
     .faults = {"stray:2"},
     .wireSpeed = true,
     .outcome = Outcome::CompletedOrReadFail},
    // Two bytes ahead of page 0 would shift its first word to 0xAABB04.
    {.name = "lead",
     .faults = {"lead:2"},
     .outcome = Outcome::ReadBackFailure,
     .boxText = "Program Memory Bank &H000000 could not be read back, so the VORN Processor's "
                "start word cannot be kept. Nothing was written: press Update again."},
    // The page read's wait ends once the page is complete, but only on a quiet line: the
    // lead still makes it more than a page.
    {.name = "lead_wire",
     .faults = {"lead:2"},
     .wireSpeed = true,
     .outcome = Outcome::ReadBackFailure,
     .boxText = "Program Memory Bank &H000000 could not be read back, so the VORN Processor's "
                "start word cannot be kept. Nothing was written: press Update again."},
    // Requests "s" (with the probe's garbage), "i?", "~", "~", 09 and the page-0 read are
    // taken; the first byte of page 0 is not.
    {.name = "stall_pages",
     .faults = {"stall:6"},
     .outcome = Outcome::ConnectionLost,
     .boxText = "Keep the unit switched on.\r\nThe connection to the VORN Unit was lost while "
                "writing Program Memory Bank: "
                "&H000000. Check the adapter and its cable, then press Update again."},
    {.name = "stall_at_once",
     .faults = {"stall"},
     .outcome = Outcome::ConnectionLost,
     .boxText = "Keep the unit switched on.\r\nThe connection to the VORN Unit was lost while "
                "detecting the unit type. Check "
                "the adapter and its cable, then press Update again."},
    // A boot loader slower to start than the updater waits (200 ms) loses the
    // identification request.
    {.name = "boot_delay_400",
     .bootDelayMs = 400,
     .outcome = Outcome::IdFailure,
     .boxText = "VORN Processor ID Read Failure"},
};

class RealLineUpdate : public ::testing::TestWithParam<LineCase> {};

TEST_P(RealLineUpdate, TechnicianSeesTheOutcomeAndNothingIsLost) {
  const LineCase& c = GetParam();
  ScopedEmptyFolder folder;
  const TestFirmware firmware;
  folder.Write("VORN7QC_V0100.hex", firmware.hex);

  sim::Options o;
  o.model = sim::Model::TwoC;
  o.faults = c.faults;
  o.pieces = c.pieces;
  o.wireSpeed = c.wireSpeed;
  o.bootDelayMs = c.bootDelayMs;
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.Start()) << sim.LastError();
  sim.SetWord(0, kUnitFirstWord);
  sim.SetWord(0x400, kBootLoaderMarker);
  std::vector<uint32_t> before;
  for (uint32_t p = 0; p < kComparedProgramEnd; p += 2) before.push_back(sim.Word(p));
  if (c.foundInBootLoader) sim.EnterBootLoader();

  Rig rig(sim.DevicePath(), 1);
  rig.view.inputAnswers = {"WAXEN"};  // the maintenance prompt, when the boot loader answers
  // Should the 2C go unrecognised, the technician picks the file and accepts the warning.
  rig.view.fileAnswers = {(folder.Path() / "VORN7QC_V0100.hex").string()};
  const auto start = std::chrono::steady_clock::now();
  const bool completed = ProgramUnit(*rig.updater);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %s in %.1f s\n", c.name,
              completed                ? "completed"
              : rig.view.boxes.empty() ? "ended"
                                       : rig.view.boxes.back().title.c_str(),
              seconds);
  const auto& lines = rig.view.statusLines;
  const auto journal = sim.Journal();
  // The boxes that end the run (the warning about a file for an unrecognised unit is
  // answered and the run goes on).
  std::vector<ShownBox> endBoxes;
  std::copy_if(rig.view.boxes.begin(), rig.view.boxes.end(), std::back_inserter(endBoxes),
               [](const ShownBox& b) { return b.title != "Invalid file"; });

  auto expectWritten = [&] {
    EXPECT_TRUE(completed);
    EXPECT_TRUE(endBoxes.empty());
    EXPECT_EQ(lines.back(), "Programming Completed");
    EXPECT_FALSE(sim.InBootLoader());
    EXPECT_EQ(sim.Word(0), kUnitFirstWord) << "the unit's own first word";
    EXPECT_EQ(sim.Word(0x400), kBootLoaderMarker) << "the boot loader is never written";
    for (uint32_t p = 2; p < kComparedProgramEnd; p += 2) {
      if (p >= 0x400 && p < 0xC00) {
        ASSERT_EQ(sim.Word(p), before[p / 2]) << std::hex << "program address " << p;
      } else {
        ASSERT_EQ(sim.Word(p), firmware.Word(p)) << std::hex << "program address " << p;
      }
    }
    // Every group flagged "leave alone": each word is still the unit's own.
    for (int i = 0; i < 24; ++i) {
      EXPECT_EQ(sim.ConfigGroups()[i], 0xFF) << "group " << i / 3 << " left alone";
    }
  };
  auto expectUntouched = [&](const std::string& title) {
    EXPECT_FALSE(completed) << [&] {
      std::string all;
      for (const sim::JournalEntry& e : journal) all += sim::JournalLine(e) + "\n";
      return all;
    }();
    ASSERT_EQ(rig.view.boxes.size(), 1u);
    EXPECT_EQ(rig.view.boxes[0].title, title);
    EXPECT_EQ(rig.view.boxes[0].text, std::string(c.boxText) + "\r\nPress OK to close");
    EXPECT_THAT(rig.view.endCodes, ::testing::ElementsAre(0));
    std::vector<uint32_t> after;
    for (uint32_t p = 0; p < kComparedProgramEnd; p += 2) after.push_back(sim.Word(p));
    EXPECT_EQ(after, before) << "the unit's memory is untouched";
    for (const sim::JournalEntry& e : journal) {
      EXPECT_THAT(e.text, Not(StartsWith("03 "))) << "no page write began";
      EXPECT_THAT(e.text, Not(StartsWith("07"))) << "no configuration was written";
    }
  };

  switch (c.outcome) {
    case Outcome::Completed:
      expectWritten();
      break;
    case Outcome::CompletedOrReadFail:
      if (completed) {
        expectWritten();
      } else {
        ASSERT_EQ(endBoxes.size(), 1u);
        EXPECT_EQ(endBoxes[0].title, "Program Memory Read Failure");
        EXPECT_EQ(sim.Word(0), kUnitFirstWord);
        for (const sim::JournalEntry& e : journal) EXPECT_THAT(e.text, Not(StartsWith("03 ")));
      }
      break;
    case Outcome::ReadBackFailure:
      expectUntouched("Program Memory Read Failure");
      break;
    case Outcome::ConnectionLost:
      expectUntouched("Connection Lost");
      // The first byte not taken ends the run: one allowance (1 s), not one per byte
      // (a page's 1,536 allowances would be 25 minutes).
      EXPECT_LT(seconds, 60.0);
      break;
    case Outcome::IdFailure:
      expectUntouched("Processor ID Failure");
      EXPECT_THAT(journal, Contains(::testing::Field(&sim::JournalEntry::text, StartsWith("lost"))))
          << "the request went to a boot loader still starting";
      break;
  }

  // Whenever the updater reset the unit itself, its first boot-loader request came after
  // the boot loader's start-up, and no byte was lost to it on the way.
  if (c.foundInBootLoader || c.outcome == Outcome::IdFailure) return;
  const auto reset = std::find_if(journal.rbegin(), journal.rend(),
                                  [](const sim::JournalEntry& e) { return e.text == "~"; });
  const auto firstBoot =
      std::find_if(journal.begin(), journal.end(), [](const auto& e) { return e.mode == "boot"; });
  if (c.outcome == Outcome::ConnectionLost && reset == journal.rend()) return;
  ASSERT_NE(reset, journal.rend());
  ASSERT_NE(firstBoot, journal.end());
  // The unit's own times of the two requests: each is stamped when its bytes came.
  EXPECT_GE(firstBoot->ms - reset->ms, c.bootDelayMs);
  EXPECT_THAT(firstBoot->text, Not(StartsWith("lost")));
}

INSTANTIATE_TEST_SUITE_P(Faults, RealLineUpdate, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LineCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace vorn::updater::testing
