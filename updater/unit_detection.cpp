#include "updater/unit_detection.h"

#include <algorithm>
#include <cstring>

#include "updater/boot_loader.h"
#include "updater/firmware_file.h"
#include "updater/flash_ini.h"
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

Flow ApplicationExchange(UpdateRun& u) {
  u.port.SetBaudRate(kPowerUpBaud);
  u.clock.SleepMs(kAppBaudSettlePauseMs);
  u.port.AwaitReply(0, u.rxBuffer);
  u.bootLoaderAnswered = 0;
  if (!Send(u, kAppStatusCommand)) return EndWithLostConnection(u, kDuringDetection);
  u.clock.SleepMs(kAppStatusPauseMs);
  u.port.AwaitReply(0, u.rxBuffer);
  if (!Send(u, kAppIdentifyQuery)) return EndWithLostConnection(u, kDuringDetection);
  const int r = u.port.AwaitReply(kAppIdentifyReplyBytes, u.rxBuffer);
  if (r == kAppIdentifyReplyBytes && std::memcmp(u.rxBuffer.data(), "000", 3) == 0) {
    u.unitType = kUnitVorn7q2C;
    u.ShowStatus("Found VORN7Q_2C");
  }
  u.ShowStatus("Resetting Unit");
  if (!Send(u, kAppResetToBootLoader)) return EndWithLostConnection(u, kDuringDetection);
  u.clock.SleepMs(kAppResetPauseMs);
  u.ShowStatus("Setting baud rate to 115200");
  u.port.SetBaudRate(kFastBaud);
  u.clock.SleepMs(kBootBaudSettlePauseMs);
  return Flow::Go;
}

Flow ReadSignature(UpdateRun& u) {
  // Whatever came is used: positions no reply byte reached hold spaces.
  ReadProgramPage(u, kSignaturePageAddress);
  if (CheckLine(u, "while reading Program Memory Bank: &H" + Hex(kSignaturePageAddress, 6)) ==
      Flow::Ended) {
    return Flow::Ended;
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
    u.ending = kIncompatibleTitle;
    u.view.EndProgram(0);
    return Flow::Ended;
  }
  return Flow::Go;
}

}  // namespace

Flow DetectUnitType(UpdateRun& u) {
  u.ShowStatus("Detecting Unit Type");
  u.txBuffer[0] = CmdReadDeviceId;
  SendRequest(u, 1);
  if (CheckLine(u, kDuringDetection) == Flow::Ended) return Flow::Ended;
  u.clock.SleepMs(kProbePauseMs);
  const int r = u.port.AwaitFixedReply(kDeviceIdReplyBytes, u.rxBuffer);
  u.unitType = kUnitUnknown;
  if (r == kDeviceIdReplyBytes || r > kProbeFloodBytes) {
    u.bootLoaderAnswered = kDeviceIdReplyBytes;
  } else if (ApplicationExchange(u) == Flow::Ended) {
    return Flow::Ended;
  }
  u.port.AwaitReply(0, u.rxBuffer);
  if ((u.unitType == kUnitUnknown || u.bootLoaderAnswered == kDeviceIdReplyBytes) &&
      ReadSignature(u) == Flow::Ended) {
    return Flow::Ended;
  }
  if (u.bootLoaderAnswered != kDeviceIdReplyBytes) return Flow::Go;
  const UnitType signature = u.unitType;
  if (MaintenanceOverride(u) == Flow::Ended) return Flow::Ended;
  return CheckCodeAgainstSignature(u, signature);
}

}  // namespace vorn::updater
