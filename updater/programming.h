#pragma once
// Writing the loaded firmware into the processor's program memory, page by page.

#include <array>
#include <span>
#include <string>

#include "updater/boot_loader.h"
#include "updater/updater.h"

namespace vorn::updater {

// One page covers 0x800 file bytes (512 words of 4 file bytes), 0x400 program addresses.
constexpr uint32_t kPageFileBytes = kPageWords * 4;
// File bytes 0x800 to 0x17FF (program addresses 0x400 to 0xBFF) hold the boot loader and
// are never written: after page 0 the next page is at file address 0x1800.
constexpr uint32_t kFirstPageAfterBootLoader = 0x1800;

using PageBuffer = std::array<uint8_t, kPageBytes>;
// The page at file address a: bytes a+4j, a+4j+1, a+4j+2 of each word j (the fourth
// file byte is never sent). Bytes past the end of the image go out erased (0xFF).
void BuildPage(std::span<const uint8_t> firmwareImage, uint32_t fileAddress, PageBuffer& page);

// The page after the one at file address a, in the order they are written: 0x800 file
// bytes on, and after page 0 straight to kFirstPageAfterBootLoader.
uint32_t NextPageAddress(uint32_t fileAddress);
// The page exactly as WriteFirmwareImage sends it: BuildPage, and for page 0 the unit's
// own first instruction word from readBackPage, or u.givenStartWord.
void BuildSentPage(const UpdateRun& u, uint32_t fileAddress, PageBuffer& page);

// Page 0 is read again, after the line has settled, at most this often when a read is not
// exactly one page: a late tail of the identification reply may have joined it.
constexpr int kPageZeroRereads = 2;
// "04 02 00" and "040200" (read-back order, as --start-word takes it).
std::string StartWordBytes(const StartWord& word);
std::string StartWordDigits(const StartWord& word);
// "Start word 04 02 00 kept" for the word read, "... written" for a word given.
std::string StartWordText(const StartWord& word, bool given);
constexpr const char* kInvalidStartWordTitle = "Invalid Start Word";
// Reads page 0 (readBackPage, pageZeroReadCount), again as above when it is not exactly
// one page, and checks the word the update will keep there: u.givenStartWord when set,
// else the word read. A word read that is not a jump ends the program ("Invalid Start
// Word", keep the unit switched on) before anything is written, unless the technician
// takes the last good word the update log recorded for the model (asked, Cancel by
// default). A given word that differs from a good jump read is refused unless
// u.forceStartWord. A good word is shown. A read that stays short is left to
// WriteFirmwareImage. Ends the program when the line is lost.
Flow ReadStartWord(UpdateRun& u);

// After this many pages in a row without an acknowledgement the unit is taken to have
// stopped answering: the update ends there ("Update Not Confirmed").
constexpr int kUnacknowledgedPagesInARow = 3;

// The size check against the identified processor, then the pages in ascending order
// with the progress bar; page 0 keeps the processor's own first instruction word from a
// complete read-back (or u.givenStartWord). Ends the program when the file is too large,
// when page 0 was not read back completely, when kUnacknowledgedPagesInARow pages in a
// row were not acknowledged, or when the line is lost.
Flow WriteFirmwareImage(UpdateRun& u);

// A read-back page goes out upper byte first, the reverse of the order it is written in.
// The first word (0 to 511) of `readBack` that is not the word `sent` holds; -1 when the
// page is as sent.
int FirstDifferingWord(const PageBuffer& sent, std::span<const uint8_t> readBack);

// A written page that does not read back as sent is written again at most this often.
constexpr int kVerifyRewrites = 2;
// A read-back that is not the page as sent may hold bytes the line added rather than the
// page: it is read again, after the line has settled, at most this often before the page
// is judged (and rewritten).
constexpr int kVerifyRereads = 2;
// Reads back every page WriteFirmwareImage wrote and compares it word by word with what
// was sent, with the progress bar over the pages again; a page short or different is
// rewritten and read again. Ends the program ("Verify Failed") when a page still
// differs, so that neither the configuration nor the reset goes out and the unit stays
// in its boot loader, and when the line is lost.
Flow VerifyFirmwareImage(UpdateRun& u);

}  // namespace vorn::updater
