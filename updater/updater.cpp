/*
 * Small helpers shared by the update steps: the fresh configuration block, model names, hex text
 * and the wording of endings. NextStepText picks the face's words from kNextStepWords and fills
 * FILE from the update log. EndWithMessage records the box title in the run for the log, puts the
 * keep-on line first when MustKeepSwitchedOn holds, shows the box and ends the program.
 */
#include "updater/updater.h"

#include <algorithm>

#include "updater/update_log.h"

namespace vorn::updater {

// Every group starts as kConfigGroupUnset, so a group the file never supplies tells the boot
// loader to leave its word alone.
ConfigBlock FreshConfigBlock() {
  ConfigBlock block{};
  for (int g = 0; g < kConfigGroups; ++g) {
    std::copy(kConfigGroupUnset.begin(), kConfigGroupUnset.end(),
              block.begin() + g * kConfigGroupBytes);
  }
  return block;
}

const char* ModelName(UnitType unitType) {
  switch (unitType) {
    case kUnitVorn7q1:
      return "VORN7Q_1";
    case kUnitVorn7q2:
      return "VORN7Q_2";
    case kUnitVorn7q2C:
      return "VORN7Q_2C";
    default:
      return "unknown model";
  }
}

std::string Hex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(digits, '0');
  // Fills from the right, one nibble per digit, and drops higher bits: Hex(0x12345, 4) gives
  // "2345".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

bool MustKeepSwitchedOn(const UpdateRun& u) {
  return u.heldRequestFinished && !u.configurationWritten;
}

std::string KeepOnFirst(const UpdateRun& u) {
  return MustKeepSwitchedOn(u) ? std::string(kKeepSwitchedOn) + " " : std::string();
}

std::string NextStepText(const UpdateRun& u, NextStep step) {
  std::string text;
  // The last matching row wins; a step without a row leaves the text empty.
  for (const NextStepWords& w : kNextStepWords) {
    if (w.step == step) text = u.commandLine ? w.commandLine : w.window;
  }
  const size_t at = text.find("FILE");
  if (at == std::string::npos) return text;
  // An unknown model skips the log lookup and gets the face's placeholder.
  const std::optional<std::string> recorded =
      u.unitType == kUnitUnknown ? std::nullopt : FindRecordedFirmwareFile(u.unitType);
  // Only the first FILE is replaced: a recorded "VORN7QC_V0200.hex" in the window gives "choose
  // VORN7QC_V0200.hex and press Update again".
  return text.replace(at, 4,
                      recorded        ? *recorded
                      : u.commandLine ? std::string("FILE")
                                      : std::string("a firmware file for it"));
}

NextStep RunAgainStep(const UpdateRun& u, bool withFile) {
  if (u.inBootLoader) return withFile ? NextStep::AgainWithCodeAndFile : NextStep::AgainWithCode;
  return withFile ? NextStep::AgainWithFile : NextStep::Again;
}

Flow EndWithMessage(UpdateRun& u, const std::string& text, const std::string& title) {
  u.ending = title;
  // Every box between a finished held request and its mend says first to keep the unit on.
  const bool keepOn = MustKeepSwitchedOn(u) && text.rfind(kKeepSwitchedOn, 0) != 0;
  u.view.MessageBox((keepOn ? std::string(kKeepSwitchedOn) + "\r\n" : std::string()) + text +
                        "\r\n" + kPressOkToClose,
                    title, Buttons::Ok);
  // The exit code is 0 whatever the box says.
  u.view.EndProgram(0);
  return Flow::Ended;
}

Flow EndWithInvalidFile(UpdateRun& u, const std::string& reason) {
  return EndWithMessage(u,
                        u.inBootLoader ? reason + "\r\nThe unit stays in its boot loader: " +
                                             NextStepText(u, NextStep::AgainWithCodeAndFile) + "."
                                       : reason,
                        "Invalid Hex File");
}

}  // namespace vorn::updater
