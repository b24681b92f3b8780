// The update's floor from a journal: each exchange the later of its last byte on the
// wire and the end of the updater's pauses, worked out here by hand.
#include "benchmark/floor.h"

#include <gtest/gtest.h>

namespace vorn::bench {
namespace {

// Byte times of the simulated line: 1.042 ms at 9600 baud, 0.087 ms at 115200.
constexpr double kApp = 1.042;
constexpr double kBoot = 0.087;

std::vector<TimedEntry> Journal(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<TimedEntry> journal;
  double at = 0;
  for (const auto& [mode, text] : rows) {
    const bool app = std::string(mode) == "app";
    journal.push_back({{0, mode, app ? 9600 : 115200, text}, at += 100});
  }
  return journal;
}

TEST(UpdateFloor, EachExchangeLastsItsWireTimeOrItsPausesWhicheverIsLonger) {
  const auto journal = Journal({
      // The filler for a held configuration write, 24 bytes at 115200, watched 150 ms.
      {"app", "noise 24"},
      {"app", "noise 1"},  // the probe at 115200: no reply, the wait runs out: 50 + 500
      // The filler for a held page write, 1539 bytes at 115200, watched 100 + 500 ms.
      {"app", "noise 1539"},
      {"app", "noise 1"},  // the probe again
      // Settle 100, then 200 after "s" (3 bytes take 3 ms); the garbage the filler and
      // the probes decoded to fills the command buffer and "s" is lost behind it.
      {"app", "\\x00\\x00\\xFE"},
      {"app", "i?"},   // reply complete after 9 bytes (9.4 ms): the 100 ms polls end at 200
      {"app", "~"},    // the first reset byte: only its wire time
      {"app", "~"},    // then 100 + the settle at 115200, 100
      {"boot", "09"},  // 50 ms pause; 9 bytes take 0.8 ms
      {"boot", "02 00 00 00"},                       // 1540 bytes outlast the 25 ms pause
      {"boot", "03 00 0C 00 +1536 crc32=00000000"},  // 10 ms, 1536 bytes and the ack
      {"boot", "07"},                                // 50 ms
      {"boot", "07 group 01 02 03"},                 // 10 ms
      {"boot", "08"},                                // 1000 ms
  });
  const UpdateFloor floor = FloorOfUpdate(journal, 0, 2000);
  ASSERT_EQ(floor.error, "");
  const double expected = 100 + (24 * kBoot + 150) + 550 + (1539 * kBoot + 600) + 550 + 300 + 200 +
                          kApp + 200 + 50 + 1540 * kBoot + (10 + 1537 * kBoot) + 50 + 10 + 1000;
  EXPECT_NEAR(floor.ms, expected, 0.01);

  double floorSum = 0;
  double actualSum = 0;
  for (const ExchangeKind& k : floor.kinds) {
    floorSum += k.floorMs;
    actualSum += k.actualMs;
  }
  // The stretches between the entries make up the whole run and the whole floor.
  EXPECT_NEAR(floorSum, floor.ms, 0.01);
  EXPECT_NEAR(actualSum, 2000, 0.01);
  const auto filler =
      std::find_if(floor.kinds.begin(), floor.kinds.end(),
                   [](const ExchangeKind& k) { return k.name == "held-request filler"; });
  ASSERT_NE(filler, floor.kinds.end());
  EXPECT_EQ(filler->count, 2);
  const auto write = std::find_if(floor.kinds.begin(), floor.kinds.end(),
                                  [](const ExchangeKind& k) { return k.name == "page write"; });
  ASSERT_NE(write, floor.kinds.end());
  EXPECT_EQ(write->count, 1);
  EXPECT_NEAR(write->actualMs, 100, 0.01);           // from its entry to the next
  EXPECT_NEAR(write->floorMs, kBoot + kBoot, 0.01);  // its ack, then the "07" on the wire
}

TEST(UpdateFloor, TheSignatureReadHasItsPauseAfterIt) {
  const UpdateFloor floor = FloorOfUpdate(Journal({{"boot", "02 00 04 00"}}), 0, 1000);
  EXPECT_NEAR(floor.ms, 100 + 1540 * kBoot + 200, 0.01);
}

TEST(UpdateFloor, AnEntryOfNoUpdateIsReported) {
  const UpdateFloor floor = FloorOfUpdate(Journal({{"app", "m?"}}), 0, 1000);
  EXPECT_EQ(floor.error, "no floor for journal entry \"app m?\"");
}

}  // namespace
}  // namespace vorn::bench
