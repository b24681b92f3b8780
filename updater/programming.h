#pragma once
// Writing the loaded firmware into the processor's program memory, page by page.

#include <array>
#include <span>

#include "updater/boot_loader.h"
#include "updater/updater.h"

namespace vorn::updater {

// One page covers 0x800 file bytes (512 words of 4 file bytes), 0x400 program addresses.
constexpr uint32_t PageFileBytes = PageWords * 4;
// File bytes 0x800 to 0x17FF (program addresses 0x400 to 0xBFF) hold the boot loader and
// are never written: after page 0 the next page is at file address 0x1800.
constexpr uint32_t FirstPageAfterBootLoader = 0x1800;

using PageBuffer = std::array<uint8_t, PageBytes>;
// The page at file address a: bytes a+4j, a+4j+1, a+4j+2 of each word j (the fourth
// file byte is never sent). Bytes past the end of the image go out erased (0xFF).
void BuildPage(std::span<const uint8_t> firmwareImage, uint32_t fileAddress, PageBuffer& page);

// The size check against the identified processor, then the pages in ascending order
// with the progress bar; page 0 keeps the processor's own first instruction word from a
// complete read-back. Ends the program when the file is too large, when page 0 was not
// read back completely, or when the line is lost.
Flow WriteFirmwareImage(Updater& u);

}  // namespace vorn::updater
