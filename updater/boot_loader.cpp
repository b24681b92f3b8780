#include "updater/boot_loader.h"

#include <algorithm>

namespace vorn::updater {

namespace {

int PutAddress(TxBuffer& tx, int at, uint32_t programAddress) {
  for (int i = 0; i < kAddressBytes; ++i) {
    tx[at + i] = static_cast<uint8_t>((programAddress >> (8 * i)) & 0xFF);
  }
  return at + kAddressBytes;
}

}  // namespace

// Keep-on comes first: the bytes sent before the line died may have completed a write the
// boot loader held from an earlier cut, leaving garbage in a configuration group or page 0
// that the next run mends (it writes them again) but a power-up would start from.
Flow EndWithLostConnection(UpdateRun& u, const std::string& during) {
  std::string step = NextStepText(u, RunAgainStep(u));
  return EndWithMessage(u,
                        std::string(kKeepSwitchedOn) +
                            "\r\nThe connection to the VORN Unit was lost " + during +
                            ". Check the adapter and its cable, then " + step + ".",
                        "Connection Lost");
}

Flow CheckLine(UpdateRun& u, const std::string& during) {
  return u.port.LineFailed() ? EndWithLostConnection(u, during) : Flow::Go;
}

void SendRequest(UpdateRun& u, int n) {
  u.port.AwaitReply(0, u.rxBuffer);
  SendBuffer(u, n);
}

void SendBuffer(UpdateRun& u, int n) {
  u.rxBuffer.fill(' ');
  // A dead line takes nothing: the request is not begun.
  if (n <= 0 || u.port.LineFailed()) return;
  u.port.SendBytes(u.txBuffer.data(), n);
}

uint16_t DeviceIdFromReply(const RxBuffer& rx) {
  return static_cast<uint16_t>(rx[1] * 256 + rx[0]);
}

int ReadProgramPage(UpdateRun& u, uint32_t programAddress) {
  u.ShowStatus("Reading Program Memory Bank: &H" + Hex(programAddress, 6));
  u.txBuffer[0] = CmdReadProgramPage;
  SendRequest(u, PutAddress(u.txBuffer, 1, programAddress));
  u.clock.SleepMs(kReadPagePauseMs);
  const int count = u.port.AwaitFixedReply(kPageBytes, u.rxBuffer, kReadPageQuietMs);
  u.readBackPage = u.rxBuffer;
  return count;
}

int ReadPageBack(UpdateRun& u, uint32_t programAddress) {
  u.port.AwaitReply(0, u.rxBuffer);
  u.txBuffer[0] = CmdReadProgramPage;
  SendBuffer(u, PutAddress(u.txBuffer, 1, programAddress));
  u.clock.SleepMs(kReadPagePauseMs);
  return u.port.AwaitFixedReply(kPageBytes, u.rxBuffer);
}

void SettleLine(UpdateRun& u) {
  int quietMs = 0;
  for (int spentMs = 0; quietMs < kSettleQuietMs && spentMs < kSettleLimitMs;
       spentMs += kSettlePollMs) {
    if (u.port.LineFailed()) return;
    u.clock.SleepMs(kSettlePollMs);
    if (u.port.BytesWaiting() > 0) {
      u.port.AwaitReply(0, u.rxBuffer);
      quietMs = 0;
    } else {
      quietMs += kSettlePollMs;
    }
  }
}

int SendFiller(UpdateRun& u, int count, int waitMs) {
  count = std::clamp(count, 0, kTxBufferBytes);
  std::fill_n(u.txBuffer.begin(), count, kHeldRequestFiller);
  SendRequest(u, count);
  int came = 0;
  int quietMs = 0;
  for (int spentMs = 0; spentMs < waitMs + kSettleLimitMs; spentMs += kSettlePollMs) {
    if (u.port.LineFailed() || (came == 0 && spentMs >= waitMs) ||
        (came > 0 && quietMs >= kSettleQuietMs)) {
      break;
    }
    u.clock.SleepMs(kSettlePollMs);
    if (const int n = u.port.BytesWaiting(); n > 0) {
      came += n;
      u.port.AwaitReply(0, u.rxBuffer);
      quietMs = 0;
    } else {
      quietMs += kSettlePollMs;
    }
  }
  return came;
}

bool WriteProgramPage(UpdateRun& u, uint32_t programAddress, std::span<const uint8_t> page) {
  u.txBuffer[0] = CmdWriteProgramPage;
  SendRequest(u, PutAddress(u.txBuffer, 1, programAddress));
  if (u.port.LineFailed()) return false;
  u.clock.SleepMs(kWriteHeaderPauseMs);
  const size_t n = std::min<size_t>(page.size(), kPageBytes);
  std::copy_n(page.begin(), n, u.txBuffer.begin());
  SendBuffer(u, static_cast<int>(n));
  if (u.port.LineFailed()) return false;
  u.clock.SleepMs(kWriteDataPauseMs);
  for (int attempt = 0; attempt < kWriteAckAttempts; ++attempt) {
    if (u.port.LineFailed()) return false;
    u.clock.SleepMs(kWriteAckAttemptPauseMs);
    if (u.port.AwaitFixedReply(kAckBytes, u.rxBuffer) != 0) return true;
  }
  return false;
}

Flow WriteConfiguration(UpdateRun& u) {
  u.ShowStatus("Writing Configuration Memory");
  u.txBuffer[0] = CmdWriteConfig;
  SendRequest(u, 1);
  if (u.port.LineFailed()) return EndWithLostConnection(u, "while writing Configuration Memory");
  u.clock.SleepMs(kConfigCommandPauseMs);
  for (int g = 0; g < kConfigGroups; ++g) {
    std::copy_n(u.firmware.configBlock.begin() + g * kConfigGroupBytes, kConfigGroupBytes,
                u.txBuffer.begin());
    // Each group has its own acknowledgement: a tail of the one before must not count.
    SendRequest(u, kConfigGroupBytes);
    if (u.port.LineFailed()) return EndWithLostConnection(u, "while writing Configuration Memory");
    u.clock.SleepMs(kConfigGroupPauseMs);
    if (u.port.AwaitFixedReply(kAckBytes, u.rxBuffer) == 0) ++u.groupsNotAcknowledged;
  }
  u.configurationWritten = true;
  return Flow::Go;
}

Flow ResetProcessor(UpdateRun& u) {
  u.ShowStatus("Resetting Processor");
  // No reply comes to this one, so there is nothing to mistake and nothing is read.
  u.txBuffer[0] = CmdResetProcessor;
  SendBuffer(u, 1);
  if (u.port.LineFailed()) return Flow::Ended;
  u.inBootLoader = false;
  u.clock.SleepMs(kResetPauseMs);
  // A line that failed in the pause may have taken the request with it.
  return u.port.LineFailed() ? Flow::Ended : Flow::Go;
}

}  // namespace vorn::updater
