// Whole updates against the simulated test set (real time): firmware files as text
// editors, other tools and interrupted copies leave them (refused files leave the unit's
// memory as it was, accepted ones are written word for word), and the read-back of the
// written pages with a unit that stores wrong bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "sim/memory.h"
#include "sim/simulator.h"
#include "tests/updater/updater_rig.h"
#include "updater/processor.h"
#include "updater/program_unit.h"
#include "updater/update_log.h"

namespace vorn::updater::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kFileName = "VORN7QC_V0200.hex";
constexpr const char* kMemoryFile = "unit.mem";
// The unit's own first word (its jump to the boot loader), markers in the boot loader's
// pages, and words the firmware file does not reach.
constexpr uint32_t kUnitFirstWord = 0x040C00;

std::string PresetMemory() {
  sim::ProgramMemory m;
  m.LoadFactory(sim::Model::TwoC);
  m.SetWord(0x000, kUnitFirstWord);
  m.SetWord(0x002, 0x000000);
  m.SetWord(0x004, 0x0A1B2C);
  m.SetWord(0x200, 0x0ABCDE);
  m.SetWord(0x400, 0x123456);
  m.SetWord(0xBFE, 0x654321);
  m.SetWord(0x1000, 0x00C0DE);
  const uint8_t group[3] = {0x00, 0xF7, 0xC3};
  for (int g = 0; g < sim::kConfigGroups; ++g) m.SetConfigGroup(g, group);
  return m.ToText();
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 2C in its application with PresetMemory in its memory file, and the updater on it,
// in a private current folder that holds one firmware file.
// `fileName` "": no firmware file in the folder.
struct UpdateRig {
  explicit UpdateRig(const std::string& hexText, std::vector<std::string> faults = {},
                     const std::string& fileName = kFileName,
                     std::optional<sim::PendingWrite> pending = {}) {
    folder.Write(kMemoryFile, PresetMemory());
    if (!fileName.empty()) folder.Write(fileName, hexText);
    Restart(std::move(faults), pending);
  }
  // A new simulator on the memory file the last one saved, as after a power cycle.
  void Restart(std::vector<std::string> faults, std::optional<sim::PendingWrite> pending = {}) {
    rig.reset();
    if (sim) sim->Stop();
    sim::Options o;
    o.model = sim::Model::TwoC;
    o.memoryFile = (folder.Path() / kMemoryFile).string();
    o.faults = std::move(faults);
    o.pending = pending;
    sim = std::make_unique<sim::Simulator>(o);
    started = sim->Start();
    rig = std::make_unique<Rig>(sim->DevicePath(), 1);
  }
  ScopedEmptyFolder folder;
  std::unique_ptr<sim::Simulator> sim;
  bool started = false;
  std::unique_ptr<Rig> rig;
};

// A firmware image as a linker lays it out: 4 file bytes per instruction word, the
// fourth 0. By default program code at the start of page 0 and in the pages at program
// addresses 0xC00 and 0x1000; EndAddress 0x2400: three pages are written.
struct Image {
  explicit Image(std::vector<std::pair<uint32_t, uint32_t>> ranges = {
                     {0x0000, 0x0100}, {0x1800, 0x1A00}, {0x2000, 0x2400}}) {
    std::mt19937 random(20261213);
    for (auto [from, to] : ranges) {
      endAddress = std::max(endAddress, to);
      for (uint32_t a = from; a < to; ++a) bytes[a] = a % 4 == 3 ? 0 : uint8_t(random());
      for (uint32_t a = from; a < to; a += 16) {
        records.push_back(
            HexRecord(0, a, std::vector<int>(bytes.begin() + a, bytes.begin() + a + 16)));
      }
    }
  }
  static constexpr uint32_t kEndAddress = 0x2400;
  uint32_t endAddress = 0;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kFirmwareImageBytes, kErasedByte);
  std::vector<std::string> records;  // 16 data bytes each, ascending
};

std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string text;
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

std::vector<std::string> Lines(const Image& image) {
  std::vector<std::string> lines{UpperRecord(0)};
  lines.insert(lines.end(), image.records.begin(), image.records.end());
  lines.push_back(":00000001FF");
  return lines;
}

// The file-addressed pages an update writes for the image.
std::vector<uint32_t> Pages(const Image& image) {
  std::vector<uint32_t> pages;
  for (uint32_t a = 0; a <= image.endAddress; a = a == 0 ? 0x1800 : a + 0x800) pages.push_back(a);
  return pages;
}

// The first program address (page 0's first word aside) where the unit does not hold
// the image, or -1.
int64_t FirstWrongWord(const sim::Simulator& sim, const Image& image) {
  for (uint32_t page : Pages(image)) {
    for (uint32_t p = page == 0 ? 2 : page / 2; p < page / 2 + 0x400; p += 2) {
      const uint8_t* w = &image.bytes[2 * p];
      if (sim.Word(p) != uint32_t(w[0] | w[1] << 8 | w[2] << 16)) return p;
    }
  }
  return -1;
}

TEST(ProgramUnit, RefusedFilesEndTheRunWithTheUnitsMemoryUntouched) {
  const Image image;
  const std::vector<std::string> lines = Lines(image);
  std::vector<std::string> cut(lines.begin(), lines.end() - 1);
  std::vector<std::string> segment = lines;
  segment.insert(segment.begin() + 5, HexRecord(2, 0, {0x10, 0x00}));
  std::vector<std::string> type6 = lines;
  type6.insert(type6.begin() + 7, HexRecord(6, 0, {}));
  std::vector<std::string> upper3 = lines;
  upper3.insert(upper3.begin() + 3, HexRecord(4, 0, {0x00, 0x00, 0x00}));
  std::vector<std::string> config = lines;
  config.insert(config.end() - 1, {UpperRecord(0x01F0), HexRecord(0, 0x0006, {1, 2, 3, 0})});
  std::vector<std::string> longLine = lines;
  longLine.insert(longLine.begin() + 10,
                  longLine[10] + std::string(600 - longLine[10].size(), '0'));
  std::string huge = Join(lines, "\r\n");
  while (huge.size() <= 5 * 1024 * 1024) huge += "; padding that a broken tool might write out\r\n";

  struct Case {
    const char* what;
    std::string text;
    std::string boxText;
  };
  const std::vector<Case> cases = {
      {"empty", "", "Data File holds no program data."},
      {"no end record", Join(cut, "\r\n"), "Data File has no end record, so it may be cut short."},
      {"no program data", Join({UpperRecord(0), ":00000001FF"}, "\n"),
       "Data File holds no program data."},
      {"type 02", Join(segment, "\r\n"),
       "Data File uses segment addresses (line 6), which the updater does not read."},
      {"type 06", Join(type6, "\r\n"), "Data File is corrupt at line 8."},
      {"04 with 3 bytes", Join(upper3, "\r\n"), "Data File is corrupt at line 4."},
      {"misplaced configuration word", Join(config, "\r\n"),
       "Data File is corrupt at line " + std::to_string(config.size() - 1) + "."},
      {"600-character line", Join(longLine, "\n"), "Data File is corrupt at line 11."},
      {"5 MiB", huge, "Data File is too large for a firmware image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateRig r(c.text);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(ProgramUnit(*r.rig->updater));
    ASSERT_EQ(r.rig->view.boxes.size(), 1u);
    EXPECT_EQ(r.rig->view.boxes[0].text,
              c.boxText +
                  "\r\nThe unit stays in its boot loader: press Update again and choose a "
                  "firmware file for it.\r\nPress OK to close");
    EXPECT_EQ(r.rig->view.boxes[0].title, "Invalid Hex File");
    EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
    EXPECT_EQ(r.rig->view.statusLines.back(), std::string("Process Data File:  ") + kFileName);
    // Not a page, no configuration, no reset: the unit waits in its boot loader.
    for (const std::string& t : r.sim->JournalTexts()) {
      EXPECT_THAT(t, Not(StartsWith("03 ")));
      EXPECT_THAT(t, Not(StartsWith("07")));
      EXPECT_NE(t, "08");
    }
    EXPECT_TRUE(r.sim->InBootLoader());
    r.sim->Stop();
    EXPECT_EQ(ReadText(r.folder.Path() / kMemoryFile), PresetMemory());
  }
}

TEST(ProgramUnit, AcceptedFilesAreWrittenWordForWord) {
  const Image image;
  const std::vector<std::string> lines = Lines(image);
  std::vector<std::string> indented;
  for (size_t i = 0; i < lines.size(); ++i) {
    indented.push_back((i % 2 == 0 ? " " : "\t ") + lines[i] + (i % 3 == 0 ? " " : ""));
    if (i % 4 == 1) indented.push_back(i % 8 == 1 ? "" : " \t");
  }
  std::vector<std::string> reversed = lines;
  std::reverse(reversed.begin() + 1, reversed.end() - 1);  // low sections last
  std::vector<std::string> zeroLength = lines;
  zeroLength.insert(zeroLength.end() - 1, HexRecord(0, 0x0000, {}));
  std::vector<std::string> startAddresses = lines;
  startAddresses.insert(startAddresses.begin() + 1, HexRecord(3, 0, {0x00, 0x00, 0x02, 0x00}));
  startAddresses.insert(startAddresses.end() - 1, HexRecord(5, 0, {0x00, 0x00, 0x02, 0x00}));

  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"byte-order mark", "\xEF\xBB\xBF" + Join(lines, "\r\n")},
      {"indented records and blank lines", Join(indented, "\r\n")},
      {"CR LF", Join(lines, "\r\n")},
      {"LF", Join(lines, "\n")},
      {"records in reverse order", Join(reversed, "\r\n")},
      {"zero-length data record before the end record", Join(zeroLength, "\r\n")},
      {"03 and 05 records", Join(startAddresses, "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateRig r(c.text);
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(ProgramUnit(*r.rig->updater));
    EXPECT_EQ(r.rig->view.statusLines.back(), "Programming Completed");
    EXPECT_EQ(r.rig->updater->firmware.endAddress, Image::kEndAddress);
    EXPECT_THAT(r.rig->view.progressRanges,
                ElementsAre(std::pair<int32_t, int32_t>{0, Image::kEndAddress}));
    // Pages 0, 0xC00 and 0x1000; the unit's own first word and the boot loader kept.
    EXPECT_EQ(r.sim->Word(0), kUnitFirstWord);
    EXPECT_EQ(r.sim->Word(0x400), 0x123456u);
    EXPECT_EQ(r.sim->Word(0xBFE), 0x654321u);
    for (uint32_t page : {0x0000u, 0x0C00u, 0x1000u}) {
      for (uint32_t p = page == 0 ? 2 : page; p < page + 0x400; p += 2) {
        const uint8_t* w = &image.bytes[2 * p];
        ASSERT_EQ(r.sim->Word(p), uint32_t(w[0] | w[1] << 8 | w[2] << 16))
            << "program address " << std::hex << p;
      }
    }
    EXPECT_EQ(r.sim->Word(0x1400), sim::kErasedWord);  // no page past EndAddress
    EXPECT_FALSE(r.sim->InBootLoader());
  }
}

// Texts of the journal from the first one that starts with `prefix` on.
std::vector<std::string> From(const std::vector<std::string>& journal, const std::string& prefix) {
  auto it = std::find_if(journal.begin(), journal.end(),
                         [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  return std::vector<std::string>(it, journal.end());
}

std::vector<std::string> StartingWith(const std::vector<std::string>& texts,
                                      const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    if (t.rfind(prefix, 0) == 0) out.push_back(t);
  }
  return out;
}

TEST(Verification, EveryWrittenPageIsReadBackBeforeTheConfiguration) {
  const Image image;
  UpdateRig r(Join(Lines(image), "\r\n"));
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(ProgramUnit(*r.rig->updater));
  EXPECT_EQ(FirstWrongWord(*r.sim, image), -1);
  const auto journal = From(r.sim->JournalTexts(), "03 ");
  ASSERT_EQ(journal.size(), 3u + 3u + 1u + 8u + 1u);
  EXPECT_THAT(std::vector<std::string>(journal.begin() + 3, journal.begin() + 7),
              ElementsAre("02 00 00 00", "02 00 0C 00", "02 00 10 00", "07"));
  EXPECT_EQ(journal.back(), "08");
  const auto& lines = r.rig->view.statusLines;
  const auto verifying =
      std::find(lines.begin(), lines.end(), "Verifying Program Memory Bank: &H000000");
  ASSERT_NE(verifying, lines.end());
  EXPECT_THAT(std::vector<std::string>(verifying, lines.end()),
              ElementsAre("Verifying Program Memory Bank: &H000000",
                          "Verifying Program Memory Bank: &H000C00",
                          "Verifying Program Memory Bank: &H001000", "Writing Configuration Memory",
                          "Resetting Processor", "Programming Completed"));
  // The bar runs over the pages once for the writes and once more for the read-backs.
  EXPECT_THAT(r.rig->view.progressPositions,
              ElementsAre(0, 0x1800, 0x2000, 0x2800, 0, 0x1800, 0x2000, 0x2800));
}

TEST(Verification, AFlippedBitIsRewrittenAndTheRunCompletes) {
  // Six pages: the fifth written (program address 0x1800) keeps a wrong bit; its
  // rewrite is the seventh write and comes out right.
  const Image image({{0x0000, 0x0100}, {0x1800, 0x3900}});
  ASSERT_EQ(Pages(image).size(), 6u);
  UpdateRig r(Join(Lines(image), "\r\n"), {"flip:5"});
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(ProgramUnit(*r.rig->updater));
  EXPECT_EQ(FirstWrongWord(*r.sim, image), -1);
  const auto& lines = r.rig->view.statusLines;
  EXPECT_EQ(lines.back(), "Programming Completed");
  EXPECT_THAT(StartingWith(lines, "Rewriting "),
              ElementsAre("Rewriting Program Memory Bank: &H001800"));
  const auto writes = StartingWith(r.sim->JournalTexts(), "03 ");
  ASSERT_EQ(writes.size(), 7u);
  EXPECT_THAT(writes[4], ::testing::HasSubstr(" flip word "));
  EXPECT_THAT(writes[6], ::testing::StartsWith("03 00 18 00 "));
  EXPECT_THAT(writes[6], Not(::testing::HasSubstr("flip")));
}

TEST(Verification, APageThatStaysWrongEndsTheRunInTheBootLoaderAndANewUpdateMendsIt) {
  const Image image;
  UpdateRig r(Join(Lines(image), "\r\n"), {"flip:1"});
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(ProgramUnit(*r.rig->updater));

  // Page 0 was written, then rewritten twice, every time with another wrong bit; the
  // run names the word the unit holds wrongly now.
  const int64_t wrong = FirstWrongWord(*r.sim, image);
  ASSERT_GE(wrong, 0);
  ASSERT_LT(wrong, 0x400);
  const uint8_t* w = &image.bytes[2 * wrong];
  const std::string text = "Program Memory Bank &H000000, word " + std::to_string(wrong / 2) +
                           ": wrote " + Hex(w[0] | w[1] << 8 | w[2] << 16, 6) + ", read " +
                           Hex(r.sim->Word(static_cast<uint32_t>(wrong)), 6) +
                           ". The unit stays in its boot loader: press Update again.";
  ASSERT_EQ(r.rig->view.boxes.size(), 1u);
  EXPECT_EQ(r.rig->view.boxes[0].text, text + "\r\nPress OK to close");
  EXPECT_EQ(r.rig->view.boxes[0].title, "Verify Failed");
  EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
  const auto& lines = r.rig->view.statusLines;
  EXPECT_EQ(lines.back(), text);
  EXPECT_THAT(StartingWith(lines, "Rewriting "),
              ElementsAre("Rewriting Program Memory Bank: &H000000",
                          "Rewriting Program Memory Bank: &H000000"));
  // Neither configuration nor reset: the unit waits in its boot loader.
  const auto journal = r.sim->JournalTexts();
  EXPECT_THAT(StartingWith(journal, "03 00 00 00"), ::testing::SizeIs(3));
  EXPECT_THAT(StartingWith(journal, "07"), ::testing::IsEmpty());
  EXPECT_THAT(journal, Not(Contains("08")));
  EXPECT_TRUE(r.sim->InBootLoader());

  // The fault gone, the unit still in its boot loader: a new Update finds it there and
  // writes it right.
  r.Restart({});
  ASSERT_TRUE(r.started);
  r.sim->EnterBootLoader();
  r.rig->view.inputAnswers = {"WAXEN"};
  ASSERT_TRUE(ProgramUnit(*r.rig->updater));
  EXPECT_EQ(r.rig->view.statusLines.back(), "Programming Completed");
  EXPECT_EQ(FirstWrongWord(*r.sim, image), -1);
  EXPECT_EQ(r.sim->Word(0), kUnitFirstWord);
}

TEST(Verification, Verify0InFlashIniSkipsTheReadBacks) {
  const Image image;
  UpdateRig r(Join(Lines(image), "\r\n"));
  ASSERT_TRUE(r.started);
  r.folder.Write("flash.ini", "[Updater]\r\n verify = 0 \r\n");
  ASSERT_TRUE(ProgramUnit(*r.rig->updater));
  EXPECT_FALSE(r.rig->updater->verify);
  EXPECT_EQ(FirstWrongWord(*r.sim, image), -1);
  const auto journal = From(r.sim->JournalTexts(), "03 ");
  EXPECT_THAT(StartingWith(journal, "03 "), ::testing::SizeIs(3));
  EXPECT_THAT(StartingWith(journal, "02 "), ::testing::IsEmpty());
  EXPECT_THAT(StartingWith(r.rig->view.statusLines, "Verifying "), ::testing::IsEmpty());
}

// What the window shows after an interrupted update, and what the unit holds after it.
TEST(Recovery, TheWindowSaysTheNextStepAndWritesNothingUnsure) {
  const Image image;
  const std::string hex = Join(Lines(image), "\r\n");
  const std::string otherModel = "VORN7Q1_V0300.hex";
  struct Case {
    const char* what;
    std::string fileName;  // the one firmware file in the folder, "" for none
    std::optional<sim::PendingWrite> pending;
    bool inBootLoader;                   // found there, and given its code WAXEN
    std::vector<std::string> typed;      // maintenance codes typed
    std::vector<Answer> answers;         // to the boxes that ask
    std::vector<std::string> lastLines;  // the status list ends so
    std::vector<std::string> titles;     // the boxes shown
    bool completed;
  };
  const std::vector<Case> cases = {
      {"a page at 0x0C00 cut off: finished with filler, then written from the file",
       kFileName,
       sim::PendingWrite{0xC00, 1000},
       false,
       {"WAXEN"},
       {},
       {"Resetting Processor", "Programming Completed"},
       {},
       true},
      {"found in its boot loader without a file",
       "",
       {},
       true,
       {"WAXEN"},
       {},
       {"Start word 04 0C 00 kept", std::string(kNoFirmwareStaysInBootLoader) +
                                        "press Update again and choose a firmware file for it."},
       {"No Firmware Written"},
       false},
      {"another model's file chosen, Cancel",
       otherModel,
       {},
       false,
       {},
       {Answer::Cancel},
       {"VORN7Q1_V0300.hex is named for a VORN7Q_1, not a VORN7Q_2C.",
        "The unit stays in its boot loader: press Update again and choose a firmware file for "
        "it, or switch it off and on to return to its application."},
       {"Invalid file"},
       false},
      {"another model's file chosen, OK",
       otherModel,
       {},
       false,
       {},
       {Answer::Ok},
       {"Resetting Processor", "Programming Completed"},
       {"Invalid file"},
       true},
      {"the code for a VORN7Q_2 on a 2C in its boot loader, Cancel",
       "VORN7Q2_V0200.hex",
       {},
       true,
       {"KVAT2"},
       {Answer::Cancel},
       {"Found VORN7Q_2", "The memory signature matches no model's.",
        "The unit stays in its boot loader: press Update again and choose a firmware file for "
        "it."},
       {"Invalid file"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateRig r(hex, {}, c.fileName, c.pending);
    ASSERT_TRUE(r.started);
    if (c.inBootLoader) r.sim->EnterBootLoader();
    RecordingView& view = r.rig->view;
    view.inputAnswers.assign(c.typed.begin(), c.typed.end());
    view.boxAnswers.assign(c.answers.begin(), c.answers.end());
    // The other model's file is not the 2C's: only the dialog finds it.
    if (c.fileName == otherModel) view.fileAnswers = {(r.folder.Path() / otherModel).string()};
    EXPECT_EQ(ProgramUnit(*r.rig->updater), c.completed);
    ASSERT_GE(view.statusLines.size(), c.lastLines.size());
    EXPECT_EQ(std::vector<std::string>(view.statusLines.end() - c.lastLines.size(),
                                       view.statusLines.end()),
              c.lastLines);
    std::vector<std::string> titles;
    for (const ShownBox& b : view.boxes) titles.push_back(b.title);
    EXPECT_EQ(titles, c.titles);
    if (c.completed) {
      EXPECT_EQ(FirstWrongWord(*r.sim, image), -1);
      EXPECT_EQ(r.sim->Word(0), kUnitFirstWord);
      continue;
    }
    EXPECT_THAT(view.endCodes, ElementsAre(0));
    // Not a page, no configuration, no reset; the memory as it was.
    const auto journal = r.sim->JournalTexts();
    EXPECT_THAT(StartingWith(journal, "03 "), ::testing::IsEmpty());
    EXPECT_THAT(StartingWith(journal, "07"), ::testing::IsEmpty());
    EXPECT_THAT(journal, Not(Contains("08")));
    EXPECT_TRUE(r.sim->InBootLoader());
    r.sim->Stop();
    EXPECT_EQ(ReadText(r.folder.Path() / kMemoryFile), PresetMemory());
  }
}

// Page 0 cut off after 1,500 bytes and completed with filler by this run: its first word
// is garbage. The window never advises a power cycle, and offers the start word the
// update log recorded for the model (an older log, without the column's header); Cancel,
// the default, writes nothing, OK writes it.
TEST(Recovery, TheRecordedStartWordIsOfferedAndWrittenOnlyOnOk) {
  const Image image;
  const std::string hex = Join(Lines(image), "\r\n");
  for (const Answer answer : {Answer::Cancel, Answer::Ok}) {
    SCOPED_TRACE(answer == Answer::Ok ? "OK" : "Cancel");
    UpdateRig r(hex, {}, kFileName, sim::PendingWrite{0, 1500});
    const auto state = r.rig->ports.StateFolder();
    std::filesystem::create_directories(state);
    std::ofstream log(state / "updates.csv");
    log << kUpdateLogHeaderWithoutStartWord << "\n"
        << "2026-12-13T10:41:07.042+01:00,COM4,identify,VORN7Q_2C,0x0063,PIC24HJ128GP510,"
           "VORN7QC_V0200.hex,0200,5,on,0,Programming Completed,21.0,040200\n";
    log.close();
    ASSERT_TRUE(r.started);
    RecordingView& view = r.rig->view;
    view.inputAnswers = {"WAXEN"};
    view.boxAnswers = {answer};
    EXPECT_EQ(ProgramUnit(*r.rig->updater), answer == Answer::Ok);
    EXPECT_THAT(view.statusLines, Contains(kHeldRequestFinished));
    EXPECT_THAT(view.statusLines, Not(Contains(kNoUnitAnswerLine)));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].title, "Invalid Start Word");
    EXPECT_EQ(view.boxes[0].buttons, Buttons::OkCancel);
    EXPECT_THAT(view.boxes[0].text, ::testing::StartsWith("Keep the unit switched on.\r\n"));
    EXPECT_THAT(view.boxes[0].text,
                ::testing::HasSubstr("04 02 00, read from this model on 2026-12-13 10:41"));
    if (answer == Answer::Ok) {
      EXPECT_THAT(view.statusLines, Contains("Start word 04 02 00 written"));
      EXPECT_EQ(r.sim->Word(0), 0x040200u);
      EXPECT_EQ(FirstWrongWord(*r.sim, image), -1);
    } else {
      EXPECT_EQ(r.sim->Word(0), 0xAABBAAu);
      EXPECT_TRUE(r.sim->InBootLoader());
      EXPECT_THAT(r.sim->JournalTexts(), Not(Contains("08")));
    }
  }
}

}  // namespace
}  // namespace vorn::updater::testing
