// The Intel HEX reader and the firmware file choice: pure tables plus the load step in a
// private current folder.
#include "updater/firmware_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;

std::string Record(int type, uint32_t offset, const std::vector<int>& data) {
  return HexRecord(type, offset, data);
}
std::string Upper(uint32_t upper) { return UpperRecord(upper); }

HexImage Read(const std::string& text) {
  std::istringstream in(text);
  return ReadHexImage(in);
}

TEST(ReadHexImage, RecordRules) {
  const std::vector<int> sixteen{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const HexImage img =
      Read("; a comment line is skipped\r\n" + Record(0, 0x0000, sixteen) + "\r\n" +  // 0..15
           Record(0, 0x0100, {0xA1, 0xA2, 0xA3}) + "\r\n" +            // exactly three bytes
           ":020000040001F9\r\n" +                                     // UpperAddress 1
           Record(0, 0x0010, {0xB1, 0xB2}) + "\r\n" +                  // at 0x10010
           Upper(5) + "\n" + Record(0, 0x0000, {0xEE}) + "\n" +        // no memory there: skipped
           Record(3, 0x0000, {0, 0, 2, 0}) + "\n" +                    // start addresses: skipped
           Record(5, 0x0000, {0, 0, 2, 0}) + "\n" +                    //
           Upper(0) + "\n" + Record(0, 0x0040, {0xC1, 0xC2}) + "\n" +  // lower: EndAddress stays
           Record(0, 0xFFF0, {}) + "\n" +                              // no data: moves nothing
           ":00000001ff\n" +                                           // not the end record
           Record(0, 0x0020, {0xD1}) + "\n" +                          // still read
           ":00000001FF\r\n" + Record(0, 0x0030, {0xF1}) + "\n" + ":zz not read\n");
  ASSERT_FALSE(img.fault) << img.fault->reason;
  const auto& m = img.firmware.firmwareImage;
  ASSERT_EQ(m.size(), kFirmwareImageBytes);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i);
  EXPECT_EQ(m[0x100], 0xA1);
  EXPECT_EQ(m[0x102], 0xA3);
  EXPECT_EQ(m[0x103], 0xFF);
  EXPECT_EQ(m[0x10010], 0xB1);
  EXPECT_EQ(m[0x10011], 0xB2);
  EXPECT_EQ(m[0x40], 0xC1);
  EXPECT_EQ(m[0x20], 0xD1);
  EXPECT_EQ(m[0x30], 0xFF);
  EXPECT_EQ(m[0x2ABFE], 0xFF);
  EXPECT_EQ(img.firmware.endAddress, 0x10012u);  // the highest data record decides
  EXPECT_EQ(img.firmware.configBlock, FreshConfigBlock());
  EXPECT_TRUE(img.statusLines.empty());
}

// The simulator's practice file is a firmware file like the released ones: a jump first,
// program data after the boot loader, one configuration group.
TEST(ReadHexImage, ThePracticeFirmwareOfEachModelIsSound) {
  for (const sim::Model model : {sim::Model::One, sim::Model::Two, sim::Model::TwoC}) {
    SCOPED_TRACE(sim::ModelName(model));
    std::istringstream in(sim::PracticeFirmware(model));
    const HexImage img = ReadHexImage(in);
    ASSERT_FALSE(img.fault) << img.fault->reason;
    const auto& m = img.firmware.firmwareImage;
    EXPECT_EQ(m[2], kGotoOpcode) << "word 0's upper byte";
    EXPECT_EQ(img.firmware.endAddress, 0x2800u);
    EXPECT_EQ(img.statusLines, std::vector<std::string>{"Processing Configuration : 000C"});
    ConfigBlock expected = FreshConfigBlock();
    expected[9] = 0x00;  // group 3: upper, low, high byte
    expected[10] = 0xE7;
    expected[11] = 0x00;
    EXPECT_EQ(img.firmware.configBlock, expected);
  }
}

TEST(ReadHexImage, WhatEditorsAndOtherToolsAddIsTolerated) {
  const std::string data = Record(0, 0x0010, {0xA1, 0xA2});
  const std::vector<std::string> texts = {
      "\xEF\xBB\xBF" + data + "\r\n:00000001FF\r\n",             // byte-order mark
      " " + data + "\n\t:00000001FF \n",                         // blanks and tabs around
      data + " \t\r\n\r\n\n   \n" + ":00000001FF",               // blank lines, no last LF
      "\xEF\xBB\xBF\n" + data + "\n:00000001FF\n",               // mark on a line of its own
      "Hex file made by hand\n" + data + "\n:00000001FF\t\r\n",  // text lines skipped
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const HexImage img = Read(text);
    ASSERT_FALSE(img.fault) << img.fault->line << " " << img.fault->reason;
    EXPECT_EQ(img.firmware.firmwareImage[0x10], 0xA1);
    EXPECT_EQ(img.firmware.firmwareImage[0x11], 0xA2);
    EXPECT_EQ(img.firmware.endAddress, 0x12u);
  }
}

TEST(ReadHexImage, ConfigurationWordsGoToTheGroupOfTheirOwnOffset) {
  const HexImage img = Read(Record(0, 0, {0x5A}) + "\n" + Upper(0x01F0) + "\n" +
                            ":040014000F000000D9\n" +                             // group 5
                            Record(0, 0x0000, {0x11, 0x22, 0x33, 0x44}) + "\n" +  // group 0
                            // Three words in one record: groups 1, 2 and 3.
                            Record(0, 0x0004, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}) + "\n" +
                            // The last group, its unused fourth byte left out.
                            Record(0, 0x001C, {0xA1, 0xA2, 0xA3}) + "\n" + Record(0, 0x0008, {}) +
                            "\n" +  // carries no word
                            ":00000001FF\n");
  ASSERT_FALSE(img.fault) << img.fault->reason;
  const ConfigBlock& c = img.firmware.configBlock;
  EXPECT_THAT(std::vector<int>(c.begin(), c.end()),
              ElementsAre(0x33, 0x11, 0x22,                             // b2 b0 b1
                          3, 1, 2, 6, 4, 5, 9, 7, 8, 0x01, 0xCD, 0xCD,  // group 4 untouched
                          0x00, 0x0F, 0x00,                             // group 5
                          0x01, 0xCD, 0xCD, 0xA3, 0xA1, 0xA2));
  EXPECT_THAT(img.statusLines,
              ElementsAre("Processing Configuration : 0014", "Processing Configuration : 000C"));
  EXPECT_EQ(img.firmware.endAddress, 1u);  // configuration is not program data
}

TEST(ReadHexImage, RefusedFilesNameTheLineAndTheReason) {
  const std::string good = Record(0, 0, {1, 2, 3, 4});  // :0400000001020304F2
  struct Case {
    std::string line;  // the third line of the file, between two good records
    HexRefusal refusal;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {":04000000010203040B", HexRefusal::Corrupt, "checksum does not match"},
      {":0400000001020304A", HexRefusal::Corrupt, "length does not match the byte count"},
      {":04000000010203", HexRefusal::Corrupt, "length does not match the byte count"},
      {":0500000001020304F5", HexRefusal::Corrupt, "length does not match the byte count"},
      {":04000000010G03040A", HexRefusal::Corrupt, "not a hexadecimal digit"},
      {":", HexRefusal::Corrupt, "length does not match the byte count"},
      {"  :04000000010203040B", HexRefusal::Corrupt, "checksum does not match"},
      {":" + std::string(599, '0'), HexRefusal::Corrupt, "longer than 521 characters"},
      {Record(6, 0, {}), HexRefusal::Corrupt, "unknown record type"},
      {Record(0xFF, 0, {1}), HexRefusal::Corrupt, "unknown record type"},
      {Record(4, 0, {0, 1, 0}), HexRefusal::Corrupt,
       "extended address record without 2 data bytes"},
      {Record(4, 0, {}), HexRefusal::Corrupt, "extended address record without 2 data bytes"},
      {Record(2, 0, {0x10, 0x00}), HexRefusal::SegmentAddresses, ""},
      {Record(2, 0, {0x00, 0x00}), HexRefusal::SegmentAddresses, ""},
      {Upper(2) + "\n" + Record(0, 0xABFF, {1}), HexRefusal::BeyondMemory, ""},
      {Upper(2) + "\n" + Record(0, 0xABFD, {1, 2, 3}), HexRefusal::BeyondMemory, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const HexImage img =
        Read("header\n" + good + "\r\n" + c.line + "\r\n" + good + "  \r\n:00000001FF\n");
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->refusal, c.refusal);
    // The record itself is the last line of a case.
    EXPECT_EQ(img.fault->line,
              3 + static_cast<int>(std::count(c.line.begin(), c.line.end(), '\n')));
    EXPECT_EQ(img.fault->reason, c.reason);
  }
  // Trailing blanks and CR aside, lower-case digits are good hexadecimal; the longest
  // record is 521 characters.
  std::vector<int> full(255, 0xA5);
  const std::string longest = Record(0, 0x1000, full);
  ASSERT_EQ(longest.size(), kMaxRecordChars);
  const HexImage fine = Read(good + " \t\r\n:04000000aabbccddee\n" + longest + "\n:00000001FF\n");
  EXPECT_FALSE(fine.fault.has_value()) << fine.fault->line << " " << fine.fault->reason;
  EXPECT_EQ(fine.firmware.endAddress, 0x10FFu);
  // The last image byte is still inside.
  EXPECT_FALSE(Read(Upper(2) + "\n" + Record(0, 0xABFE, {1}) + "\n:00000001FF\n").fault);
}

TEST(ReadHexImage, ConfigurationWordsThatCannotBePlacedAreCorrupt) {
  struct Case {
    uint32_t offset;
    std::vector<int> data;
  };
  for (const Case& c : {Case{0x0002, {1, 2, 3, 4}}, Case{0x0020, {1, 2, 3, 4}},
                        Case{0x001C, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{0x0010, {1, 2}},
                        Case{0x0010, {1, 2, 3, 4, 5}}, Case{0xFFFC, {1, 2, 3, 4}}}) {
    SCOPED_TRACE(Record(0, c.offset, c.data));
    const HexImage img = Read(Record(0, 0, {1}) + "\n" + Upper(0x01F0) + "\n" +
                              Record(0, c.offset, c.data) + "\n:00000001FF\n");
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->refusal, HexRefusal::Corrupt);
    EXPECT_EQ(img.fault->line, 3);
    EXPECT_EQ(HexFaultText(*img.fault), "Data File is corrupt at line 3.");
  }
}

TEST(ReadHexImage, AFileWithoutProgramDataOrEndRecordIsRefused) {
  struct Case {
    std::string text;
    HexRefusal refusal;
    const char* boxText;
  };
  const std::string data = Record(0, 0x0010, {0xA1, 0xA2});
  const std::vector<Case> cases = {
      {"", HexRefusal::NoProgramData, "Data File holds no program data."},
      {"\xEF\xBB\xBF\r\n\r\n", HexRefusal::NoProgramData, "Data File holds no program data."},
      {":00000001FF\n", HexRefusal::NoProgramData, "Data File holds no program data."},
      {Upper(0) + "\n" + Record(0, 0x0010, {}) + "\n:00000001FF\n", HexRefusal::NoProgramData,
       "Data File holds no program data."},
      // Configuration alone, or data where no program memory is, is no program.
      {Upper(0x01F0) + "\n:040014000F000000D9\n:00000001FF\n", HexRefusal::NoProgramData,
       "Data File holds no program data."},
      {Upper(5) + "\n" + data + "\n:00000001FF\n", HexRefusal::NoProgramData,
       "Data File holds no program data."},
      // Cut at a line boundary, or with an end record spelt otherwise.
      {Upper(0) + "\n" + data + "\n", HexRefusal::NoEndRecord,
       "Data File has no end record, so it may be cut short."},
      {data + "\n:00000001ff\n", HexRefusal::NoEndRecord,
       "Data File has no end record, so it may be cut short."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HexImage img = Read(c.text);
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->refusal, c.refusal);
    EXPECT_EQ(img.fault->line, 0);
    EXPECT_EQ(HexFaultText(*img.fault), c.boxText);
  }
  const HexImage segment = Read(data + "\n" + Record(2, 0, {0x10, 0}) + "\n:00000001FF\n");
  ASSERT_TRUE(segment.fault);
  EXPECT_EQ(HexFaultText(*segment.fault),
            "Data File uses segment addresses (line 2), which the updater does not read.");
}

TEST(FirmwareVersion, FromTheFourCharactersAfterTheCapitalV) {
  struct Case {
    const char* name;
    int version;
  };
  for (const Case& c :
       {Case{"VORN7QC_V0110.hex", 110}, Case{"VORN7QC_V0103.hex", 103}, Case{"VORN7Q1_Vabc.hex", 0},
        Case{"VORN7Q2_V1.5x.hex", 2}, Case{"VORN7Q2_V2.5x.hex", 2}, Case{"VORN7QC_v0110.hex", 0},
        Case{"VORN7QC_V12.hex", 12}, Case{"VORN7QC_", 0}}) {
    EXPECT_EQ(FirmwareVersion(c.name), c.version) << c.name;
  }
  EXPECT_EQ(ChooseCandidate({"VORN7QC_V0103.hex", "VORN7QC_V0110.hex", "VORN7QC_V0105.hex"}),
            "VORN7QC_V0110.hex");
  // Equal versions: the one listed first stays.
  EXPECT_EQ(ChooseCandidate({"VORN7QC_V0105.hex", "VORN7QC_V105.hex"}), "VORN7QC_V0105.hex");
  EXPECT_EQ(ChooseCandidate({"VORN7Q1_Vabc.hex"}), "VORN7Q1_Vabc.hex");
  EXPECT_EQ(ChooseCandidate({}), "");
}

// The load step on its own: no port is needed.
struct LoadRig {
  LoadRig() : port(UpdaterProfile, choice), u(port, view, SystemClock()) {}
  ScopedEmptyFolder folder;
  RecordingView view;
  PortChoice choice;
  SerialPort port;
  UpdateRun u;
};

const std::string kSmallHex = Record(0, 0, {1, 2, 3, 4}) + "\r\n:00000001FF\r\n";

TEST(LoadFirmwareFile, TheHighestVersionForTheUnitIsReadWithoutAsking) {
  LoadRig r;
  r.folder.Write("VORN7QC_V0103.hex", ":zz\n");
  r.folder.Write("VORN7QC_V0110.hex", kSmallHex);
  r.folder.Write("VORN7QC_V0105.hex", ":zz\n");
  r.folder.Write("VORN7Q2_V0900.hex", ":zz\n");
  r.u.unitType = kUnitVorn7q2C;
  ASSERT_EQ(LoadFirmwareFile(r.u), Flow::Go);
  EXPECT_TRUE(r.view.fileDialogs.empty());
  EXPECT_THAT(r.view.statusLines, ElementsAre("Process Data File:  VORN7QC_V0110.hex"));
  EXPECT_TRUE(r.u.firmwareLoaded);
  EXPECT_EQ(r.u.firmware.endAddress, 4u);
}

TEST(LoadFirmwareFile, KnownUnitWithoutAFileGoesOnWithFreshConfiguration) {
  LoadRig r;
  r.u.unitType = kUnitVorn7q1;
  r.u.firmware.configBlock.fill(0);
  ASSERT_EQ(LoadFirmwareFile(r.u), Flow::Go);
  ASSERT_EQ(r.view.fileDialogs.size(), 1u);
  EXPECT_EQ(r.view.fileDialogs[0].title, "Select Hex File To Load");
  EXPECT_EQ(r.view.fileDialogs[0].filterName, "Hex File");
  EXPECT_EQ(r.view.fileDialogs[0].pattern, "*.HEX");
  EXPECT_FALSE(r.u.firmwareLoaded);
  EXPECT_TRUE(r.view.statusLines.empty());
  EXPECT_EQ(r.u.firmware.configBlock, FreshConfigBlock());
}

TEST(LoadFirmwareFile, UnidentifiedUnitAlwaysGetsTheDialogAndTheWarning) {
  {
    LoadRig r;  // Cancel on the warning ends the program
    r.folder.Write("VORN7QC_V0110.hex", kSmallHex);
    r.view.fileAnswers = {(r.folder.Path() / "VORN7QC_V0110.hex").string()};
    r.view.boxAnswers = {Answer::Cancel};
    EXPECT_EQ(LoadFirmwareFile(r.u), Flow::Ended);
    ASSERT_EQ(r.view.fileDialogs.size(), 1u);
    ASSERT_EQ(r.view.boxes.size(), 1u);
    EXPECT_EQ(r.view.boxes[0].text,
              "Warning! You have selected a file that may be incompatible. Press OK to continue.");
    EXPECT_EQ(r.view.boxes[0].title, "Invalid file");
    EXPECT_EQ(r.view.boxes[0].buttons, Buttons::OkCancel);
    EXPECT_THAT(r.view.endCodes, ElementsAre(0));
    EXPECT_FALSE(r.u.firmwareLoaded);
  }
  {
    LoadRig r;  // OK reads the chosen file, named by its full path
    const std::string path = (r.folder.Path() / "other.HEX").string();
    r.folder.Write("other.HEX", kSmallHex);
    r.view.fileAnswers = {path};
    ASSERT_EQ(LoadFirmwareFile(r.u), Flow::Go);
    EXPECT_THAT(r.view.statusLines, ElementsAre("Process Data File:  " + path));
    EXPECT_TRUE(r.u.firmwareLoaded);
  }
  {
    LoadRig r;  // OK after a cancelled dialog: there is no file to read
    ASSERT_EQ(LoadFirmwareFile(r.u), Flow::Ended);
    ASSERT_EQ(r.view.boxes.size(), 2u);
    EXPECT_EQ(r.view.boxes[1].text, "Data File cannot be opened.\r\nPress OK to close");
    EXPECT_FALSE(r.u.firmwareLoaded);
  }
}

TEST(LoadFirmwareFile, CorruptFileEndsTheProgramBeforeAnythingIsUsed) {
  LoadRig r;
  r.folder.Write("VORN7Q2_V0001.hex", Upper(0x01F0) + "\n" + ":040014000F000000D9\n" +
                                          ":04000000010203040B\n:00000001FF\n");
  r.u.unitType = kUnitVorn7q2;
  EXPECT_EQ(LoadFirmwareFile(r.u), Flow::Ended);
  ASSERT_EQ(r.view.boxes.size(), 1u);
  EXPECT_EQ(r.view.boxes[0].text, "Data File is corrupt at line 3.\r\nPress OK to close");
  EXPECT_EQ(r.view.boxes[0].title, "Invalid Hex File");
  // No configuration line from before the fault either.
  EXPECT_THAT(r.view.statusLines, ElementsAre("Process Data File:  VORN7Q2_V0001.hex"));
  EXPECT_FALSE(r.u.firmwareLoaded);
  EXPECT_THAT(r.view.endCodes, ElementsAre(0));
}

TEST(ListMatchingFiles, AFolderThatCannotBeListedHasNoMatch) {
  ScopedEmptyFolder folder;
  folder.Write("VORN7QC_V0100.hex", kSmallHex);
  ASSERT_THAT(ListMatchingFiles("VORN7QC_V*.hex"), ElementsAre("VORN7QC_V0100.hex"));
  // Reading the folder's names needs its read permission; keep the way in (x) only. The
  // listing runs in a child, as a user without the permission even where the test runs
  // as root.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0300), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && seteuid(65534) != 0) _exit(3);
    try {
      _exit(ListMatchingFiles("VORN7QC_V*.hex").empty() ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(folder.Path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: names listed, 2: an exception, 3: no other user";
}

}  // namespace
}  // namespace vorn::updater::testing
