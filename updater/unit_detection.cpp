#include "updater/unit_detection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "base/number_text.h"
#include "serial/rate_recovery.h"
#include "updater/boot_loader.h"
#include "updater/firmware_file.h"
#include "updater/flash_ini.h"
#include "updater/processor.h"
#include "updater/stop_point.h"

namespace vorn::updater {

namespace {

struct Signature {
  uint8_t bytes[3];
  UnitType unitType;
  const char* statusLine;
};
constexpr Signature kSignatures[] = {
    // bytes at positions 2, 18, 41   UnitType      status line
    {{0xE0, 0x60, 0x90}, kUnitVorn7q2, "Found VORN7Q_2"},
    {{0xE5, 0xA0, 0x94}, kUnitVorn7q1, "Found VORN7Q_1"},
};

constexpr const char* kDuringDetection = "while detecting the unit type";

// False when the line failed on the way.
bool Send(UpdateRun& u, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), u.txBuffer.begin());
  SendBuffer(u, static_cast<int>(bytes.size()));
  return !u.port.LineFailed();
}

// "U" and its one line, which is not examined.
void AskAppConfirmation(UpdateRun& u) {
  if (!Send(u, kAppRateConfirm)) return;
  std::string reply;
  for (int waited = 0; waited < kAppQueryWaitMs && reply.find('\r') == std::string::npos;
       waited += kAppQueryPollMs) {
    u.clock.SleepMs(kAppQueryPollMs);
    if (const int n = u.port.BytesWaiting(); n > 0) reply += u.port.ReceiveBytes(n);
  }
}

// The rate's answer: a line ending in CR within the query wait.
std::optional<int> AskAppRate(UpdateRun& u) {
  u.port.AwaitReply(0, u.rxBuffer);
  if (!Send(u, kAppRateQuery)) return std::nullopt;
  std::string reply;
  for (int waited = 0; waited < kAppQueryWaitMs && reply.find('\r') == std::string::npos;
       waited += kAppQueryPollMs) {
    u.clock.SleepMs(kAppQueryPollMs);
    if (const int n = u.port.BytesWaiting(); n > 0) reply += u.port.ReceiveBytes(n);
  }
  if (reply.find('\r') == std::string::npos) return std::nullopt;
  const double rate = ReadNumber(reply);
  return rate >= 0 && rate <= 1e7 && rate == std::floor(rate) ? static_cast<int>(rate) : -1;
}

// A unit whose application listens at 115200, found as the control panel's start-up
// finds it, and brought back to 9600 with the panel's closing exchange. False (the port
// back at 9600) when none answers there.
bool RecoverAppRate(UpdateRun& u) {
  const RateProbe probe{[&u](std::string_view text) { Send(u, std::string(text) + "\r\n"); },
                        [&u] { return AskAppRate(u); }};
  if (!UnitAnswersAt(u.port, u.clock, kFastBaud, kPowerUpBaud, probe)) return false;
  u.ShowStatus("Found the unit at 115200 baud; setting it back to 9600");
  ChangeUnitRate(
      u.port, u.clock, kPowerUpBaud,
      {[&u](std::string_view bytes) { Send(u, bytes); }, [&u] { AskAppConfirmation(u); }});
  return true;
}

// `appSilent`: set when no application answered the identify query.
Flow ApplicationExchange(UpdateRun& u, bool& appSilent) {
  u.port.SetBaudRate(kPowerUpBaud);
  u.clock.SleepMs(kAppBaudSettlePauseMs);
  u.port.AwaitReply(0, u.rxBuffer);
  u.bootLoaderAnswered = 0;
  if (!Send(u, kAppStatusCommand)) return EndWithLostConnection(u, kDuringDetection);
  u.clock.SleepMs(kAppStatusPauseMs);
  u.port.AwaitReply(0, u.rxBuffer);
  if (!Send(u, kAppIdentifyQuery)) return EndWithLostConnection(u, kDuringDetection);
  int r = u.port.AwaitReply(kAppIdentifyReplyBytes, u.rxBuffer);
  // The application's answer is three digits and CR LF; anything else (garbage of a boot
  // loader's acknowledgements at the wrong rate) is no answer from it.
  const auto appAnswered = [&u] {
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    return u.port.LastReplyBytes() >= kAppIdentifyReplyBytes && digit(u.rxBuffer[0]) &&
           digit(u.rxBuffer[1]) && digit(u.rxBuffer[2]) && u.rxBuffer[3] == '\r' &&
           u.rxBuffer[4] == '\n';
  };
  appSilent = !appAnswered();
  // Nothing at all at 9600: an application left at 115200 heard the exchange as noise.
  // Found there, it is brought back to 9600 and asked again.
  if (u.port.LastReplyBytes() == 0 && !u.port.LineFailed() && RecoverAppRate(u)) {
    if (!Send(u, kAppStatusCommand)) return EndWithLostConnection(u, kDuringDetection);
    u.clock.SleepMs(kAppStatusPauseMs);
    u.port.AwaitReply(0, u.rxBuffer);
    if (!Send(u, kAppIdentifyQuery)) return EndWithLostConnection(u, kDuringDetection);
    r = u.port.AwaitReply(kAppIdentifyReplyBytes, u.rxBuffer);
    appSilent = !appAnswered();
  }
  if (r == kAppIdentifyReplyBytes && std::memcmp(u.rxBuffer.data(), "000", 3) == 0) {
    u.unitType = kUnitVorn7q2C;
    u.ShowStatus("Found VORN7Q_2C");
  }
  u.ShowStatus("Resetting Unit");
  if (!Send(u, kAppResetToBootLoader)) return EndWithLostConnection(u, kDuringDetection);
  u.inBootLoader = true;
  u.clock.SleepMs(kAppResetPauseMs);
  u.ShowStatus("Setting baud rate to 115200");
  u.port.SetBaudRate(kFastBaud);
  u.clock.SleepMs(kBootBaudSettlePauseMs);
  return Flow::Go;
}

// The boot loader held a request of a cut-off update, and filler finished it: it listens
// again, and page 0 and the configuration are mended before any reset.
void HeldRequestFinished(UpdateRun& u, bool mayBeConfiguration) {
  u.bootLoaderAnswered = kDeviceIdReplyBytes;
  u.inBootLoader = true;
  u.heldRequestFinished = true;
  u.heldConfigurationFinished = u.heldConfigurationFinished || mayBeConfiguration;
  u.ShowStatus(kHeldRequestFinished);
}

// A request a cut-off update left held (its bytes found later, as part of a page read
// or a late probe): the rest of it is finished with filler.
void FinishHeldRequestLate(UpdateRun& u) {
  HeldRequestFinished(u, true);
  FinishHeldRequest(u);
}

// The boot loader's identification request as the probe: the count of reply bytes.
int Probe(UpdateRun& u) {
  u.txBuffer[0] = CmdReadDeviceId;
  SendRequest(u, 1);
  if (u.port.LineFailed()) return 0;
  u.clock.SleepMs(kProbePauseMs);
  return u.port.AwaitFixedReply(kDeviceIdReplyBytes, u.rxBuffer);
}

bool ProbeAnswered(int r) { return r == kDeviceIdReplyBytes || r > kProbeFloodBytes; }

// `appSilent`: the application answered nothing, at 9600 nor at 115200.
Flow ReadSignature(UpdateRun& u, bool appSilent) {
  const std::string during =
      "while reading Program Memory Bank: &H" + Hex(kSignaturePageAddress, 6);
  // Whatever came is used: positions no reply byte reached hold spaces.
  ReadProgramPage(u, kSignaturePageAddress);
  if (CheckLine(u, during) == Flow::Ended) return Flow::Ended;
  const int got = u.port.LastReplyBytes();
  if (!u.heldRequestFinished && got > 0 && got < kDeviceIdReplyBytes) {
    // Acknowledgements instead of a page: the request's bytes completed a held write (a
    // configuration write acknowledges each group). The boot loader listens again now.
    FinishHeldRequestLate(u);
    ReadProgramPage(u, kSignaturePageAddress);
    if (CheckLine(u, during) == Flow::Ended) return Flow::Ended;
  } else if (!u.heldRequestFinished && appSilent && got >= kPageBytes) {
    // No application answered, yet the boot loader does: it was there all along, silent
    // while the bytes of this run went into a request it held.
    FinishHeldRequestLate(u);
  }
  u.clock.SleepMs(kSignaturePauseMs);
  for (const Signature& s : kSignatures) {
    bool match = true;
    for (int i = 0; i < 3; ++i) {
      match = match && u.readBackPage[kSignaturePositions[i] - 1] == s.bytes[i];
    }
    if (match) {
      u.unitType = s.unitType;
      u.ShowStatus(s.statusLine);
    }
  }
  return Flow::Go;
}

Flow MaintenanceOverride(UpdateRun& u) {
  const std::vector<MaintenanceCode> codes = LoadMaintenanceCodes();
  const MaintenanceCode* chosen = nullptr;
  while (chosen == nullptr) {
    // Typed text is a password: it is compared and dropped, never shown or kept.
    const std::string typed =
        u.view.InputBox("Enter Boot Code Password (EXIT to Abort", "Maintenance Password", "");
    if (StopPoint(u, "at the maintenance code prompt") == Flow::Ended) return Flow::Ended;
    chosen = FindMaintenanceCode(codes, typed);
  }
  if (chosen->endsProgram) {
    // After a held request was finished the unit must not be left without a word on
    // how it is mended.
    if (MustKeepSwitchedOn(u)) {
      return EndWithMessage(u,
                            "The unit waits in its boot loader for the rest of an update that "
                            "was cut off: " +
                                NextStepText(u, NextStep::AgainWithCode) + ".",
                            "Maintenance Password");
    }
    u.ending = "Maintenance Password";
    u.view.EndProgram(0);
    return Flow::Ended;
  }
  u.unitType = chosen->unitType;
  u.ShowStatus(chosen->statusLine);
  return Flow::Go;
}

// Models 1 and 2 carry their signature at 0x400, a 2C none: a code for model 1 or 2
// without that model's signature, or a code for any model where the signature names
// another, may make the update write another model's firmware. Such a code gets the
// incompatibility warning before any file is chosen; BRISK (model unknown) gets it later
// with the file.
Flow CheckCodeAgainstSignature(UpdateRun& u, UnitType signature) {
  const UnitType code = u.unitType;
  const bool signedModel = code == kUnitVorn7q1 || code == kUnitVorn7q2;
  if (code == kUnitUnknown || signature == code || (!signedModel && signature == kUnitUnknown)) {
    return Flow::Go;
  }
  u.ShowStatus(signature == kUnitUnknown ? std::string("The memory signature matches no model's.")
                                         : std::string("The memory signature is that of a ") +
                                               ModelName(signature) + ".");
  if (u.view.MessageBox(kIncompatibleWarning, kIncompatibleTitle, Buttons::OkCancel) ==
      Answer::Cancel) {
    return EndOnCancelledWarning(u);
  }
  return Flow::Go;
}

}  // namespace

Flow DetectUnitType(UpdateRun& u) {
  u.ShowStatus("Detecting Unit Type");
  u.unitType = kUnitUnknown;
  u.heldRequestFinished = false;
  u.heldConfigurationFinished = false;
  u.inBootLoader = false;
  bool appSilent = false;
  // A boot loader may hold a request of an update that was cut off, and would take any
  // byte as part of it: a configuration write's groups are finished with filler before
  // the probe, so that no byte but 0x01 can start a group.
  const int filled = SendFiller(u, kConfigFillerBytes, kConfigFillerWaitMs);
  if (CheckLine(u, kDuringDetection) == Flow::Ended) return Flow::Ended;
  int r = Probe(u);
  if (CheckLine(u, kDuringDetection) == Flow::Ended) return Flow::Ended;
  if (ProbeAnswered(r)) {
    u.bootLoaderAnswered = kDeviceIdReplyBytes;
    u.inBootLoader = true;
    // Acknowledgements of the filler: it finished a held configuration write (a held page
    // read's reply is a page long and wrote nothing).
    if (filled > 0 && filled < kPageBytes) HeldRequestFinished(u, true);
  } else {
    // No answer: the unit runs its application, is switched off, or its boot loader holds
    // a page write that took the probe as data. That is finished with filler before a
    // byte of the application's language is sent; a boot loader then answers.
    SendFiller(u, kPageFillerBytes, kPageFillerWaitMs);
    if (CheckLine(u, kDuringDetection) == Flow::Ended) return Flow::Ended;
    r = Probe(u);
    if (CheckLine(u, kDuringDetection) == Flow::Ended) return Flow::Ended;
    if (ProbeAnswered(r)) {
      // What the configuration filler left held was a page write.
      HeldRequestFinished(u, false);
    } else if (ApplicationExchange(u, appSilent) == Flow::Ended) {
      return Flow::Ended;
    }
  }
  u.port.AwaitReply(0, u.rxBuffer);
  if ((u.unitType == kUnitUnknown || u.bootLoaderAnswered == kDeviceIdReplyBytes) &&
      ReadSignature(u, appSilent) == Flow::Ended) {
    return Flow::Ended;
  }
  if (u.bootLoaderAnswered != kDeviceIdReplyBytes) return Flow::Go;
  const UnitType signature = u.unitType;
  if (MaintenanceOverride(u) == Flow::Ended) return Flow::Ended;
  return CheckCodeAgainstSignature(u, signature);
}

}  // namespace vorn::updater
