#include "updater/processor.h"

#include <iterator>

#include "updater/boot_loader.h"

namespace vorn::updater {

namespace {

// The processors the boot loader may be used on, with the last program address an image may
// reach on each. Two limits differ from the part's own memory size and are kept as they
// are: the PIC24HJ256GP206 has the 128K parts' limit, and the two 12K parts
// (PIC24HJ12GP201/202) the 64K parts' limit.
constexpr ProcessorRow kProcessorTable[] = {
    // PartName             DeviceId  LastAddress
    {"PIC24HJ64GP206", 0x0041, 0x0ABFE},   {"PIC24HJ64GP210", 0x0047, 0x0ABFE},
    {"PIC24HJ64GP506", 0x0049, 0x0ABFE},   {"PIC24HJ64GP510", 0x004B, 0x0ABFE},
    {"PIC24HJ128GP206", 0x005D, 0x157FE},  {"PIC24HJ128GP210", 0x005F, 0x157FE},
    {"PIC24HJ128GP306", 0x0065, 0x157FE},  {"PIC24HJ128GP310", 0x0067, 0x157FE},
    {"PIC24HJ128GP506", 0x0061, 0x157FE},  {"PIC24HJ128GP510", 0x0063, 0x157FE},
    {"PIC24HJ256GP206", 0x0071, 0x157FE},  {"PIC24HJ256GP210", 0x0073, 0x2ABFE},
    {"PIC24HJ256GP610", 0x007B, 0x2ABFE},  {"PIC24HJ256GP206A", 0x0771, 0x2ABFE},
    {"PIC24HJ256GP210A", 0x0773, 0x2ABFE}, {"PIC24HJ256GP610A", 0x077B, 0x2ABFE},
    {"PIC24HJ12GP201", 0x080A, 0x0ABFE},   {"PIC24HJ12GP202", 0x080B, 0x0ABFE},
    {"PIC24HJ32GP204", 0x0F1F, 0x057FE},   {"PIC24HJ32GP202", 0x0F1D, 0x057FE},
    {"PIC24HJ16GP304", 0x0F17, 0x057FE},   {"PIC24HJ128GP504", 0x067F, 0x157FE},
    {"PIC24HJ128GP502", 0x067D, 0x157FE},  {"PIC24HJ128GP204", 0x0667, 0x157FE},
    {"PIC24HJ128GP202", 0x0665, 0x157FE},  {"PIC24HJ64GP504", 0x0677, 0x0ABFE},
    {"PIC24HJ64GP502", 0x0675, 0x0ABFE},   {"PIC24HJ64GP204", 0x0657, 0x0ABFE},
    {"PIC24HJ64GP202", 0x0655, 0x0ABFE},   {"PIC24HJ32GP304", 0x0647, 0x057FE},
    {"PIC24HJ32GP302", 0x0645, 0x057FE},
};

}  // namespace

std::span<const ProcessorRow> ProcessorTable() { return kProcessorTable; }

const ProcessorRow* FindProcessor(uint16_t deviceId) {
  for (const ProcessorRow& row : kProcessorTable) {
    if (row.deviceId == deviceId) return &row;
  }
  return nullptr;
}

namespace {

// One identification request; the count of bytes that came (LastReplyBytes).
int AskDeviceId(UpdateRun& u) {
  u.txBuffer[0] = CmdReadDeviceId;
  SendRequest(u, 1);
  if (u.port.LineFailed()) return 0;
  u.clock.SleepMs(kDeviceIdPauseMs);
  u.port.AwaitFixedReply(kDeviceIdReplyBytes, u.rxBuffer);
  return u.port.LastReplyBytes();
}

}  // namespace

int FinishHeldRequest(UpdateRun& u) {
  SendFiller(u, kConfigFillerBytes, kConfigFillerWaitMs);
  if (u.port.LineFailed()) return 0;
  int got = AskDeviceId(u);
  if (got >= kDeviceIdReplyBytes || u.port.LineFailed()) return got;
  SendFiller(u, kPageFillerBytes, kPageFillerWaitMs);
  if (u.port.LineFailed()) return 0;
  return AskDeviceId(u);
}

bool FinishesHeldRequest(int replyBytes, bool bootLoaderFound) {
  // More than 8 is the reply with a stray tail, not a held write's doing.
  return replyBytes == kAckBytes ||
         (bootLoaderFound && replyBytes > 0 && replyBytes < kDeviceIdReplyBytes);
}

Flow ReadTargetId(UpdateRun& u) {
  int got = AskDeviceId(u);
  if (CheckLine(u, "while reading the processor ID") == Flow::Ended) return Flow::Ended;
  u.ShowStatus("Reading Target ID . .");
  if (FinishesHeldRequest(got, u.bootLoaderAnswered == kDeviceIdReplyBytes)) {
    // The request completed a write the boot loader held from a cut-off update, and the
    // reply is that write's acknowledgement. Now it listens for requests again.
    u.heldRequestFinished = true;
    u.heldConfigurationFinished = true;
    u.bootLoaderAnswered = kDeviceIdReplyBytes;
    u.ShowStatus(kHeldRequestFinished);
    u.inBootLoader = true;
    got = FinishHeldRequest(u);
    if (CheckLine(u, "while reading the processor ID") == Flow::Ended) return Flow::Ended;
    u.ShowStatus("Reading Target ID . .");
  }
  const bool answered = got >= kDeviceIdReplyBytes;
  if (answered) {
    const uint16_t id = DeviceIdFromReply(u.rxBuffer);
    u.ShowStatus("Device ID . ." + Hex(id, 4));
    if (const ProcessorRow* row = FindProcessor(id)) {
      u.ShowStatus(std::string("Found Valid Processor ") + row->partName);
      u.identified = row;
      return Flow::Go;
    }
  }
  if (u.heldRequestFinished) {
    // Whatever the held write left in page 0 would start at the next power-up.
    const std::string step = NextStepText(u, NextStep::AgainWithCode);
    u.ShowStatus(std::string(kKeepSwitchedOn) + " The unit waits in its boot loader: " + step +
                 ".");
    return EndWithMessage(
        u, "VORN Processor ID Read Failure\r\nThe unit waits in its boot loader: " + step + ".",
        "Processor ID Failure");
  }
  // Neither the probe nor this request was answered: nothing answers on the line.
  if (!answered && u.bootLoaderAnswered == 0) {
    u.ShowStatus(std::string(kNoUnitAnswerHint) + ", then " + NextStepText(u, NextStep::Again) +
                 ".");
  }
  return EndWithMessage(u, "VORN Processor ID Read Failure", "Processor ID Failure");
}

}  // namespace vorn::updater
