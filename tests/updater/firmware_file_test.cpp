// The firmware file choice and its load: pure tables plus the load step in a private
// current folder.
#include "updater/firmware_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;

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

const std::string kSmallHex = HexRecord(0, 0, {1, 2, 3, 4}) + "\r\n:00000001FF\r\n";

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
  r.folder.Write("VORN7Q2_V0001.hex", UpperRecord(0x01F0) + "\n" + ":040014000F000000D9\n" +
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
