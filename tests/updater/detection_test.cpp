// Unit detection, processor identification and the update frame against the simulated
// test set (real time) and, for replies it does not give, a scripted pty peer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "sim/simulator.h"
#include "tests/updater/updater_rig.h"
#include "updater/boot_loader.h"
#include "updater/flash_ini.h"
#include "updater/processor.h"
#include "updater/program_unit.h"
#include "updater/unit_detection.h"

namespace vorn::updater::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

struct SimRig {
  explicit SimRig(sim::Options options = {}) : sim(std::move(options)) {
    started = sim.Start();
    rig = std::make_unique<Rig>(sim.DevicePath(), 1);
  }
  UpdateRun& u() { return *rig->updater; }
  sim::Simulator sim;
  bool started = false;
  std::unique_ptr<Rig> rig;
  ScopedEmptyFolder folder;  // no firmware files, no flash.ini
};

sim::Options Model(sim::Model model, std::vector<std::string> faults = {}) {
  sim::Options o;
  o.model = model;
  o.faults = std::move(faults);
  return o;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(DetectUnitType, Vorn7q2cInItsApplicationIsFoundByItsIdentifyReply) {
  SimRig r(Model(sim::Model::TwoC));
  ASSERT_TRUE(r.started);
  ASSERT_EQ(DetectUnitType(r.u()), Flow::Go);
  EXPECT_THAT(r.rig->view.statusLines,
              ElementsAre("Detecting Unit Type", "Found VORN7Q_2C", "Resetting Unit",
                          "Setting baud rate to 115200"));
  EXPECT_EQ(r.u().unitType, kUnitVorn7q2C);
  EXPECT_EQ(r.u().bootLoaderAnswered, 0);
  // First the filler for a configuration write a boot loader may hold, the probe, the
  // filler for a page write and the probe again, all at 115200: what the unit's UART
  // decoded of them fills its command buffer, so "s" is lost behind it, and CR LF
  // carries it away; "i?" is read whole.
  const auto journal = r.sim.JournalTexts();
  ASSERT_EQ(journal.size(), 8u);
  EXPECT_THAT(std::vector<std::string>(journal.begin(), journal.begin() + 4),
              ElementsAre("noise 24", "noise 1", "noise 1539", "noise 1"));
  EXPECT_EQ(journal[4].find('s'), std::string::npos) << journal[4];
  EXPECT_THAT(std::vector<std::string>(journal.begin() + 5, journal.end()),
              ElementsAre("i?", "~", "~"));
  EXPECT_TRUE(r.sim.InBootLoader());
  EXPECT_EQ(r.sim.Baud(), kFastBaud);
  EXPECT_TRUE(r.rig->view.prompts.empty());
}

TEST(DetectUnitType, Vorn7q2IsFoundByTheSignatureAfterTheReset) {
  SimRig r(Model(sim::Model::Two));
  ASSERT_TRUE(r.started);
  ASSERT_EQ(DetectUnitType(r.u()), Flow::Go);
  EXPECT_THAT(r.rig->view.statusLines,
              ElementsAre("Detecting Unit Type", "Resetting Unit", "Setting baud rate to 115200",
                          "Reading Program Memory Bank: &H000400", "Found VORN7Q_2"));
  EXPECT_EQ(r.u().unitType, kUnitVorn7q2);
  const auto journal = r.sim.Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().text, "02 00 04 00");
  EXPECT_EQ(journal.back().mode, "boot");
  EXPECT_TRUE(r.rig->view.prompts.empty());
}

TEST(DetectUnitType, UnitInItsBootLoaderGetsTheMaintenancePromptEvenAfterASignatureMatch) {
  SimRig r(Model(sim::Model::Two));
  ASSERT_TRUE(r.started);
  r.sim.EnterBootLoader();
  // Cancel, a wrong code and then a listed one in lower case.
  r.rig->view.inputAnswers = {"", "kvat3", "brisk"};
  ASSERT_EQ(DetectUnitType(r.u()), Flow::Go);
  EXPECT_THAT(r.rig->view.statusLines,
              ElementsAre("Detecting Unit Type", "Reading Program Memory Bank: &H000400",
                          "Found VORN7Q_2", "Found UNKNOWN"));
  EXPECT_EQ(r.u().unitType, kUnitUnknown);
  EXPECT_EQ(r.u().bootLoaderAnswered, 8);
  EXPECT_THAT(r.rig->view.prompts,
              ElementsAre("Maintenance Password|Enter Boot Code Password (EXIT to Abort|",
                          "Maintenance Password|Enter Boot Code Password (EXIT to Abort|",
                          "Maintenance Password|Enter Boot Code Password (EXIT to Abort|"));
  // Nothing of the application's language, and the line rate never left 115200.
  // The filler for a held request, which an idle boot loader drops, comes first.
  EXPECT_THAT(r.sim.JournalTexts(), ElementsAre("01 ...", "09", "02 00 04 00"));
  for (const auto& e : r.sim.Journal()) EXPECT_EQ(e.baud, kFastBaud) << e.text;
  EXPECT_TRUE(r.rig->view.endCodes.empty());
}

// Models 1 and 2 carry their signature, a 2C none: a code the signature contradicts gets
// the incompatibility warning, with the status line saying what the signature is.
TEST(DetectUnitType, ACodeTheSignatureContradictsIsWarnedAbout) {
  struct Case {
    sim::Model model;
    const char* code;
    const char* signatureLine;  // nullptr: no warning
  };
  const char* const isModel2 = "The memory signature is that of a VORN7Q_2.";
  const char* const noModel = "The memory signature matches no model's.";
  for (const Case& c :
       {Case{sim::Model::Two, "KVAT2", nullptr}, Case{sim::Model::Two, "KVAT1", isModel2},
        Case{sim::Model::Two, "WAXEN", isModel2}, Case{sim::Model::One, "KVAT1", nullptr},
        Case{sim::Model::One, "kvat2", "The memory signature is that of a VORN7Q_1."},
        Case{sim::Model::TwoC, "KVAT2", noModel}, Case{sim::Model::TwoC, "KVAT1", noModel},
        Case{sim::Model::TwoC, "WAXEN", nullptr}, Case{sim::Model::Two, "BRISK", nullptr}}) {
    for (const Answer answer : {Answer::Ok, Answer::Cancel}) {
      SCOPED_TRACE(sim::ModelName(c.model) + " " + c.code +
                   (answer == Answer::Ok ? " OK" : " Cancel"));
      SimRig r(Model(c.model));
      ASSERT_TRUE(r.started);
      r.sim.EnterBootLoader();
      r.rig->view.inputAnswers = {c.code};
      r.rig->view.boxAnswers = {answer};
      const Flow flow = DetectUnitType(r.u());
      if (c.signatureLine == nullptr) {
        EXPECT_EQ(flow, Flow::Go);
        EXPECT_TRUE(r.rig->view.boxes.empty());
        EXPECT_EQ(r.rig->view.statusLines.back().rfind("Found ", 0), 0u);
        break;  // nothing was asked
      }
      const auto& lines = r.rig->view.statusLines;
      if (answer == Answer::Ok) {
        EXPECT_EQ(lines.back(), c.signatureLine);
      } else {
        // Cancel: where the unit is, and the next step; no power cycle for a unit found
        // in its boot loader.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.signatureLine);
        EXPECT_EQ(lines.back(),
                  "The unit stays in its boot loader: press Update again and choose a firmware "
                  "file for it.");
      }
      ASSERT_EQ(r.rig->view.boxes.size(), 1u);
      EXPECT_EQ(r.rig->view.boxes[0].title, "Invalid file");
      EXPECT_EQ(r.rig->view.boxes[0].buttons, Buttons::OkCancel);
      EXPECT_EQ(flow, answer == Answer::Ok ? Flow::Go : Flow::Ended);
      EXPECT_EQ(r.rig->view.endCodes,
                answer == Answer::Ok ? std::vector<int>{} : std::vector<int>{0});
    }
  }
}

TEST(DetectUnitType, ExitTypedInLowerCaseEndsTheProgram) {
  SimRig r(Model(sim::Model::TwoC));
  ASSERT_TRUE(r.started);
  r.sim.EnterBootLoader();
  r.rig->view.inputAnswers = {"exit"};
  EXPECT_EQ(DetectUnitType(r.u()), Flow::Ended);
  EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
  EXPECT_TRUE(r.rig->view.boxes.empty());
}

TEST(DetectUnitType, AnIdentifyReplyOfSixBytesIsNotA2c) {
  ScriptedPeer p;
  // The fillers and probes, "s" CR LF (3), "i?" CR LF (4): then "000" with three more bytes.
  p.Script({{kAppPathPrefix.size() + 7, "00012\r"}});
  ASSERT_EQ(DetectUnitType(p.u()), Flow::Go);
  EXPECT_THAT(p.rig().view.statusLines,
              ElementsAre("Detecting Unit Type", "Resetting Unit", "Setting baud rate to 115200",
                          "Reading Program Memory Bank: &H000400"));
  EXPECT_EQ(p.u().unitType, kUnitUnknown);
  EXPECT_EQ(p.Wire(), kAppPathPrefix + "s\r\ni?\r\n~~" + Bytes({0x02, 0x00, 0x04, 0x00}));
}

TEST(DetectUnitType, OnlyEightOrMoreThan850ProbeBytesMeanTheBootLoader) {
  struct Case {
    size_t probeReply;
    bool bootLoader;
  };
  for (const Case& c : {Case{8, true}, Case{9, false}, Case{850, false}, Case{851, true}}) {
    SCOPED_TRACE(c.probeReply);
    ScriptedPeer p;
    // The reply comes to the probe after the configuration filler.
    p.Script({{kConfigFillerBytes + 1, std::string(c.probeReply, '\x5A')}});
    p.rig().view.inputAnswers = {"BRISK"};
    ASSERT_EQ(DetectUnitType(p.u()), Flow::Go);
    EXPECT_EQ(p.u().bootLoaderAnswered, c.bootLoader ? 8 : 0);
    // Not taken for the boot loader: the page filler and the probe again come first.
    const std::string next =
        p.Wire().substr(c.bootLoader ? kConfigFillerBytes + 1 : kAppPathPrefix.size(), 3);
    EXPECT_EQ(next, c.bootLoader ? Bytes({0x02, 0x00, 0x04}) : "s\r\n");
    EXPECT_EQ(p.rig().view.prompts.size(), c.bootLoader ? 1u : 0u);
  }
}

TEST(ProgramUnit, SwitchedOffUnitEndsWithTheIdentificationFailureAndNoReset) {
  ScriptedPeer p;
  EXPECT_FALSE(ProgramUnit(p.u()));
  EXPECT_THAT(p.rig().view.statusLines,
              ElementsAre("Detecting Unit Type", "Resetting Unit", "Setting baud rate to 115200",
                          "Reading Program Memory Bank: &H000400", "Reading Target ID . .",
                          kNoUnitAnswerLine));
  ASSERT_EQ(p.rig().view.boxes.size(), 1u);
  EXPECT_EQ(p.rig().view.boxes[0].title, "Processor ID Failure");
  EXPECT_THAT(p.rig().view.endCodes, ElementsAre(0));
  // Nothing at 9600: asked again at 115200 after a lone line end (an application left
  // there by a control panel), then a lone line end back at 9600.
  EXPECT_EQ(p.Wire(), kAppPathPrefix + "s\r\ni?\r\n" + "\r\nu?\r\n" + "\r\n" + "~~" +
                          Bytes({0x02, 0x00, 0x04, 0x00, 0x09}));
  EXPECT_EQ(p.rig().clock.sleeps.front(), kStartPauseMs);
}

TEST(ProgramUnit, Vorn7q2cWithoutAFirmwareFileIsResetButNotReportedAsUpdated) {
  SimRig r(Model(sim::Model::TwoC));
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(ProgramUnit(r.u()));
  const auto& lines = r.rig->view.statusLines;
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              ElementsAre("Detecting Unit Type", "Found VORN7Q_2C", "Resetting Unit",
                          "Setting baud rate to 115200", "Reading Target ID . ."));
  EXPECT_EQ(lines[5].rfind("Device ID . .", 0), 0u);
  EXPECT_EQ(lines[5].size(), 17u);
  EXPECT_EQ(lines[6].rfind("Found Valid Processor PIC24HJ", 0), 0u);
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 7, lines.end()),
              ElementsAre("Reading Program Memory Bank: &H000000", "Start word 04 02 00 kept",
                          "Writing Configuration Memory", "Resetting Processor",
                          "No firmware was written."));
  ASSERT_EQ(r.rig->view.boxes.size(), 1u);
  EXPECT_EQ(r.rig->view.boxes[0].text,
            "No firmware was written. Choose a firmware file for it and press Update again.\r\n"
            "Press OK to close");
  EXPECT_EQ(r.rig->view.boxes[0].title, "No Firmware Written");
  EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
  EXPECT_FALSE(r.sim.InBootLoader());
  // No firmware file in the folder: the dialog was cancelled.
  ASSERT_EQ(r.rig->view.fileDialogs.size(), 1u);
  EXPECT_EQ(r.rig->view.fileDialogs[0].title, "Select Hex File To Load");
  // The configuration and the reset still go out, every group flagged to be left alone.
  const auto journal = r.sim.JournalTexts();
  EXPECT_TRUE(Has(journal, "07 group 01 CD CD"));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "07 group 01 CD CD"), 8);
  EXPECT_EQ(journal.back(), "08");
  EXPECT_THAT(journal, Not(Contains(::testing::StartsWith("03 "))));
}

TEST(ProgramUnit, MissingAcknowledgementsAreNotReportedAsSuccess) {
  SimRig r(Model(sim::Model::TwoC, {"noack"}));
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(ProgramUnit(r.u()));
  const auto& lines = r.rig->view.statusLines;
  EXPECT_THAT(lines, Not(Contains("Programming Completed")));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Resetting Processor");
  EXPECT_EQ(lines.back(), "Not acknowledged by the unit: 0 pages, 8 configuration groups");
  ASSERT_EQ(r.rig->view.boxes.size(), 1u);
  EXPECT_EQ(r.rig->view.boxes[0].title, "Update Not Confirmed");
  EXPECT_THAT(r.rig->view.boxes[0].text, ::testing::EndsWith("\r\nPress OK to close"));
  EXPECT_THAT(r.rig->view.endCodes, ElementsAre(0));
  // The reset still went out.
  EXPECT_EQ(r.sim.JournalTexts().back(), "08");
}

TEST(MaintenanceCodes, FlashIniReplacesCodesKeyByKey) {
  std::istringstream ini(
      "[Maintenance]\r\n"
      "; site codes\r\n"
      "code_vorn7q_2c = seal9\r\n"
      "Code_Exit=\r\n"
      "Code_Unknown=  Tern \r\n"
      "Other=1\r\n");
  const auto codes = ReadMaintenanceCodes(ini);
  std::vector<std::string> texts;
  for (const auto& c : codes) texts.push_back(std::string(c.key) + "=" + c.code);
  EXPECT_THAT(texts, ElementsAre("Code_VORN7Q_2C=SEAL9", "Code_VORN7Q_2=KVAT2", "Code_Exit=EXIT",
                                 "Code_VORN7Q_1=KVAT1", "Code_Unknown=TERN"));
  std::istringstream none("");
  EXPECT_EQ(ReadMaintenanceCodes(none)[0].code, "WAXEN");
}

TEST(MaintenanceCodes, OnlyVerify0InFlashIniSwitchesVerificationOff) {
  struct Case {
    const char* ini;
    bool verify;
  };
  for (const Case& c :
       {Case{"", true}, Case{"Verify=0\n", false}, Case{"[Updater]\r\n  VERIFY = 0 \r\n", false},
        Case{"Verify=1\n", true}, Case{"Verify=\n", true}, Case{"Verify=off\n", true},
        Case{"; Verify=0\n", true}, Case{"# Verify=0\n", true}, Case{"Verify=0\nVerify=1\n", true},
        Case{"Verify=1\nverify=0\n", false}, Case{"Verifying=0\n", true},
        Case{"Code_Exit=0\n", true}}) {
    std::istringstream ini(c.ini);
    EXPECT_EQ(ReadVerifySetting(ini), c.verify) << c.ini;
  }
  // Verify is no maintenance code, and a code line is no verification switch.
  std::istringstream ini("Verify=0\nCode_Exit=STOP\n");
  EXPECT_EQ(ReadMaintenanceCodes(ini)[2].code, "STOP");
}

TEST(MaintenanceCodes, TheCodeInFlashIniIsTheOneThatWorks) {
  SimRig r(Model(sim::Model::TwoC));
  ASSERT_TRUE(r.started);
  r.folder.Write("flash.ini", "Code_VORN7Q_2C=gannet\n");
  r.sim.EnterBootLoader();
  r.rig->view.inputAnswers = {"WAXEN", "Gannet"};
  ASSERT_EQ(DetectUnitType(r.u()), Flow::Go);
  EXPECT_EQ(r.u().unitType, kUnitVorn7q2C);
  EXPECT_EQ(r.rig->view.prompts.size(), 2u);
  EXPECT_EQ(r.rig->view.statusLines.back(), "Found VORN7Q_2C");
}

}  // namespace
}  // namespace vorn::updater::testing
