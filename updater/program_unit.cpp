#include "updater/program_unit.h"

#include <cctype>

#include "updater/boot_loader.h"
#include "updater/firmware_file.h"
#include "updater/flash_ini.h"
#include "updater/processor.h"
#include "updater/programming.h"
#include "updater/stop_point.h"
#include "updater/unit_detection.h"
#include "updater/update_log.h"

namespace vorn::updater {

namespace {

// A missing acknowledgement does not stop the sequence (the unit may simply have been
// slow), but the run must not claim success: the technician is told to run it again.
Flow ConfirmAcknowledged(UpdateRun& u) {
  if (u.pagesNotAcknowledged == 0 && u.groupsNotAcknowledged == 0) return Flow::Go;
  u.ShowStatus("Not acknowledged by the unit: " + std::to_string(u.pagesNotAcknowledged) +
               " pages, " + std::to_string(u.groupsNotAcknowledged) + " configuration groups");
  std::string step = NextStepText(u, RunAgainStep(u));
  step[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(step[0])));
  return EndWithMessage(u,
                        "The update is not confirmed: the VORN Unit did not acknowledge every "
                        "page and configuration group.\r\n" +
                            step + ".",
                        "Update Not Confirmed");
}

// --read-start-word: the word has been shown. A unit that was in its application goes
// back there (the reset only: nothing is written); one found in its boot loader stays.
bool EndAfterReadingStartWord(UpdateRun& u) {
  if (u.pageZeroReadCount != kPageBytes) {
    return EndWithMessage(u,
                          "Program Memory Bank &H000000 could not be read back: run flash "
                          "again with --read-start-word.",
                          "Program Memory Read Failure") == Flow::Go;
  }
  if (u.bootLoaderAnswered != kDeviceIdReplyBytes) {
    if (ResetProcessor(u) == Flow::Ended) {
      return EndWithLostConnection(u, "while resetting the processor") == Flow::Go;
    }
  } else {
    u.ShowStatus("The unit stays in its boot loader.");
  }
  u.ending = kStartWordRead;
  return false;
}

// The run ends after the pages and the configuration, with the reset not seen through:
// a stop in its pause, or a line that failed as it went out.
bool EndWithoutReset(UpdateRun& u) {
  const bool stopped = u.stopRequested.load() && !u.port.LineFailed();
  const std::string text = std::string(stopped ? kStoppedInResetPause : kResetNotSent) +
                           (u.firmwareLoaded && u.verify ? " The memory was verified."
                                                         : " The memory was not verified.");
  u.ending = stopped ? kStoppedInResetPause : kResetNotSent;
  u.ShowStatus(text);
  if (stopped) {
    u.port.ClosePort();
    u.view.EndProgram(0);
    return false;
  }
  static_cast<void>(EndWithMessage(u, text, "Reset Not Sent"));
  u.ending = kResetNotSent;
  return false;
}

}  // namespace

bool ProgramUnit(UpdateRun& u) {
  u.identified = nullptr;
  u.firmware = Firmware{};
  u.firmwareLoaded = false;
  u.pagesNotAcknowledged = 0;
  u.groupsNotAcknowledged = 0;
  u.firmwarePath.clear();
  u.pagesWritten = 0;
  u.pagesRewritten = 0;
  u.ending.clear();
  u.heldRequestFinished = false;
  u.heldConfigurationFinished = false;
  u.inBootLoader = false;
  u.configurationWritten = false;
  u.startWordRead.reset();
  u.startWordRefused = false;

  // flash.ini can switch verification off, never on where the caller has switched it off.
  if (!LoadVerifySetting()) u.verify = false;

  u.clock.SleepMs(kStartPauseMs);
  if (StopPoint(u, "before detecting the unit") == Flow::Ended) return false;
  if (DetectUnitType(u) == Flow::Ended) return false;
  if (StopPoint(u, "before reading the target id") == Flow::Ended) return false;
  if (ReadTargetId(u) == Flow::Ended) return false;
  if (StopPoint(u, "before reading Program Memory Bank: &H000000") == Flow::Ended) return false;
  if (ReadStartWord(u) == Flow::Ended) return false;
  if (u.readStartWordOnly) return EndAfterReadingStartWord(u);
  if (StopPoint(u, "before loading the firmware file") == Flow::Ended) return false;
  if (LoadFirmwareFile(u) == Flow::Ended) return false;
  // A unit found in its boot loader may hold half-written firmware, and one that just
  // finished a held write may hold garbage configuration words: the reset would start
  // it. It stays where it is until a file is written.
  if (!u.firmwareLoaded && u.bootLoaderAnswered == kDeviceIdReplyBytes) {
    const std::string text = KeepOnFirst(u) + kNoFirmwareStaysInBootLoader +
                             NextStepText(u, NextStep::AgainWithCodeAndFile) + ".";
    u.ShowStatus(text);
    static_cast<void>(EndWithMessage(u, text, "No Firmware Written"));
    return false;
  }
  // A held configuration write was finished: only a file's configuration mends the group
  // the cut left half written, and the groups it leaves alone stay as they were.
  if (u.firmwareLoaded && MustKeepSwitchedOn(u) && u.heldConfigurationFinished &&
      u.firmware.configBlock == FreshConfigBlock()) {
    const std::string text = KeepOnFirst(u) + u.firmwarePath + kNoConfigurationToMend +
                             NextStepText(u, NextStep::AgainWithCodeAndFile) + ".";
    u.ShowStatus(text);
    static_cast<void>(EndWithMessage(u, text, "No Configuration In File"));
    return false;
  }
  if (u.firmwareLoaded && WriteFirmwareImage(u) == Flow::Ended) return false;
  if (u.firmwareLoaded && u.verify && VerifyFirmwareImage(u) == Flow::Ended) return false;
  if (StopPoint(u, "before writing Configuration Memory") == Flow::Ended) return false;
  if (WriteConfiguration(u) == Flow::Ended) return false;
  if (StopPoint(u, "before resetting the processor") == Flow::Ended) return false;
  if (ResetProcessor(u) == Flow::Ended) return EndWithoutReset(u);
  // A stop that came during the reset's pause: the reset went out, but the run did not
  // see the pause through, and it must not end as a success that a signal then cuts.
  if (u.stopRequested.load()) return EndWithoutReset(u);
  if (ConfirmAcknowledged(u) == Flow::Ended) return false;
  // A known unit with no file chosen: the unit holds what it held, which is no success.
  if (!u.firmwareLoaded) {
    std::string step = NextStepText(u, NextStep::AgainWithFile);
    step[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(step[0])));
    u.ShowStatus(kNoFirmwareWritten);
    static_cast<void>(EndWithMessage(u, std::string(kNoFirmwareWritten) + " " + step + ".",
                                     "No Firmware Written"));
    return false;
  }
  // An unverified success is never taken for a verified one.
  if (!u.verify) u.ShowStatus(kVerificationOff);
  u.ending = "Programming Completed";
  u.ShowStatus(u.ending);
  return true;
}

bool ProgramUnitAndLog(UpdateRun& u, int port) {
  const auto started = std::chrono::system_clock::now();
  const bool completed = ProgramUnit(u);
  if (std::string why; !AppendUpdateLog(u, port, started, why)) {
    u.ShowStatus("The update log was not written: " + why);
  }
  return completed;
}

}  // namespace vorn::updater
