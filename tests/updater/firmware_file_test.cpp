// The Intel HEX reader and the firmware file choice: pure tables plus the load step in a
// private current folder.
#include "updater/firmware_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;

// One record with its checksum, upper-case.
std::string Record(int type, uint32_t offset, const std::vector<int>& data) {
  std::vector<int> bytes{static_cast<int>(data.size()), static_cast<int>(offset >> 8) & 0xFF,
                         static_cast<int>(offset) & 0xFF, type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  for (int b : bytes) sum += b;
  bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
  std::string s = ":";
  for (int b : bytes) s += Hex(static_cast<uint32_t>(b), 2);
  return s;
}
std::string Upper(uint32_t upper) { return Record(4, 0, {int(upper >> 8), int(upper & 0xFF)}); }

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
           Record(2, 0x0000, {0x10, 0x00}) + "\n" +                    // other types skipped
           Upper(0) + "\n" + Record(0, 0x0040, {0xC1, 0xC2}) + "\n" +  // lowers EndAddress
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
  EXPECT_EQ(img.firmware.endAddress, 0x21u);  // the last data record read decides
  EXPECT_EQ(img.firmware.configBlock, FreshConfigBlock());
  EXPECT_TRUE(img.statusLines.empty());
}

TEST(ReadHexImage, ConfigurationWordsGoToTheGroupOfTheirOwnOffset) {
  const HexImage img = Read(Upper(0x01F0) + "\n" + ":040014000F000000D9\n" +      // group 5
                            Record(0, 0x0000, {0x11, 0x22, 0x33, 0x44}) + "\n" +  // group 0
                            // Three words in one record: groups 1, 2 and 3.
                            Record(0, 0x0004, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}) + "\n" +
                            Record(0, 0x0002, {0xEE, 0xEE, 0xEE, 0xEE}) + "\n" +  // no group
                            Record(0, 0x0020, {0xEE, 0xEE, 0xEE, 0xEE}) + "\n" +  // no group
                            ":00000001FF\n");
  ASSERT_FALSE(img.fault);
  const ConfigBlock& c = img.firmware.configBlock;
  EXPECT_THAT(std::vector<int>(c.begin(), c.end()),
              ElementsAre(0x33, 0x11, 0x22,                             // b2 b0 b1
                          3, 1, 2, 6, 4, 5, 9, 7, 8, 0x01, 0xCD, 0xCD,  // group 4 untouched
                          0x00, 0x0F, 0x00,                             // group 5
                          0x01, 0xCD, 0xCD, 0x01, 0xCD, 0xCD));
  EXPECT_THAT(img.statusLines,
              ElementsAre("Processing Configuration : 0014", "Processing Configuration : 000C"));
  EXPECT_EQ(img.firmware.endAddress, 0u);  // configuration is not program data
}

TEST(ReadHexImage, BytesBeyondTheImageAreDroppedButCountForTheEndAddress) {
  const HexImage img = Read(Upper(2) + "\n" + Record(0, 0xABFD, {1, 2, 3, 4}) + "\n");
  ASSERT_FALSE(img.fault);
  EXPECT_EQ(img.firmware.firmwareImage[0x2ABFD], 1);
  EXPECT_EQ(img.firmware.firmwareImage[0x2ABFE], 2);
  EXPECT_EQ(img.firmware.endAddress, 0x2AC01u);
}

TEST(ReadHexImage, CorruptRecordsAreRefusedWithTheirLineNumber) {
  const std::string good = Record(0, 0, {1, 2, 3, 4});  // :0400000001020304F2
  struct Case {
    std::string line;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {":04000000010203040B", "checksum does not match"},
      {":0400000001020304A", "length does not match the byte count"},
      {":04000000010203", "length does not match the byte count"},
      {":0500000001020304F5", "length does not match the byte count"},
      {":04000000010G03040A", "not a hexadecimal digit"},
      {":", "length does not match the byte count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const HexImage img = Read("header\n" + good + "\r\n" + c.line + "\r\n" + good + "  \r\n");
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->line, 3);
    EXPECT_EQ(img.fault->reason, c.reason);
  }
  // Trailing blanks and CR aside, lower-case digits are good hexadecimal.
  const HexImage fine = Read(good + " \t\r\n:04000000aabbccddee\n");
  EXPECT_FALSE(fine.fault.has_value()) << fine.fault->line << " " << fine.fault->reason;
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
  Updater u;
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

}  // namespace
}  // namespace vorn::updater::testing
