#include "updater/programming.h"

namespace vorn::updater {

void BuildPage(std::span<const uint8_t> firmwareImage, uint32_t fileAddress, PageBuffer& page) {
  for (uint32_t j = 0; j < static_cast<uint32_t>(PageWords); ++j) {
    for (uint32_t b = 0; b < static_cast<uint32_t>(WordBytes); ++b) {
      const uint32_t at = fileAddress + 4 * j + b;
      page[WordBytes * j + b] = at < firmwareImage.size() ? firmwareImage[at] : kErasedByte;
    }
  }
}

Flow WriteFirmwareImage(Updater& u) {
  const Firmware& f = u.firmware;
  u.view.SetProgressRange(0, static_cast<int32_t>(f.endAddress));
  u.view.SetProgressPosition(0);
  if (u.identified == nullptr || u.identified->lastAddress < f.endAddress) {
    return EndWithMessage(u, "Data File requires a larger memory model.", "Invalid Hex File");
  }
  // The first instruction word is the processor's own jump to its boot loader: it may
  // only ever be written back as it was read, never from a failed read. A read of more
  // than a page took stray bytes with it, which shift the word.
  if (u.pageZeroReadCount != PageBytes) {
    return EndWithMessage(u,
                          "Program Memory Bank &H000000 could not be read back, so the "
                          "VORN Processor's start word cannot be kept. Nothing was written.",
                          "Program Memory Read Failure");
  }

  PageBuffer page{};
  uint32_t a = 0;
  while (a <= f.endAddress) {
    BuildPage(f.firmwareImage, a, page);
    if (a == 0) {
      page[0] = u.readBackPage[2];
      page[1] = u.readBackPage[1];
      page[2] = u.readBackPage[0];
    }
    if (!WriteProgramPage(u, a / 2, page)) {
      if (u.port.LineFailed()) {
        return EndWithLostConnection(u, "while writing Program Memory Bank: &H" + Hex(a / 2, 6));
      }
      ++u.pagesNotAcknowledged;
    }
    a += PageFileBytes;
    if (a == PageFileBytes) a = FirstPageAfterBootLoader;
    u.view.SetProgressPosition(static_cast<int32_t>(a));
  }
  return Flow::Go;
}

}  // namespace vorn::updater
