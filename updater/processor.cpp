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

Flow ReadTargetId(UpdateRun& u) {
  u.txBuffer[0] = CmdReadDeviceId;
  SendRequest(u, 1);
  if (CheckLine(u, "while reading the processor ID") == Flow::Ended) return Flow::Ended;
  u.clock.SleepMs(kDeviceIdPauseMs);
  u.ShowStatus("Reading Target ID . .");
  const bool answered = u.port.AwaitFixedReply(kDeviceIdReplyBytes, u.rxBuffer) != 0;
  if (answered) {
    const uint16_t id = DeviceIdFromReply(u.rxBuffer);
    u.ShowStatus("Device ID . ." + Hex(id, 4));
    if (const ProcessorRow* row = FindProcessor(id)) {
      u.ShowStatus(std::string("Found Valid Processor ") + row->partName);
      u.identified = row;
      return Flow::Go;
    }
  }
  // Neither the probe nor this request was answered. A boot loader still holding a page
  // write that was cut off takes every byte sent to it as page data and answers nothing,
  // as a unit that is switched off does; a power cycle clears it.
  if (!answered && u.bootLoaderAnswered == 0) u.ShowStatus(kNoBootLoaderAnswerHint);
  return EndWithMessage(u, "VORN Processor ID Read Failure", "Processor ID Failure");
}

}  // namespace vorn::updater
