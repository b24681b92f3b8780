#include "updater/programming.h"

#include "updater/stop_point.h"
#include "updater/update_log.h"

namespace vorn::updater {

void BuildPage(std::span<const uint8_t> firmwareImage, uint32_t fileAddress, PageBuffer& page) {
  for (uint32_t j = 0; j < static_cast<uint32_t>(kPageWords); ++j) {
    for (uint32_t b = 0; b < static_cast<uint32_t>(kWordBytes); ++b) {
      const uint32_t at = fileAddress + 4 * j + b;
      page[kWordBytes * j + b] = at < firmwareImage.size() ? firmwareImage[at] : kErasedByte;
    }
  }
}

uint32_t NextPageAddress(uint32_t fileAddress) {
  const uint32_t next = fileAddress + kPageFileBytes;
  return next == kPageFileBytes ? kFirstPageAfterBootLoader : next;
}

void BuildSentPage(const UpdateRun& u, uint32_t fileAddress, PageBuffer& page) {
  BuildPage(u.firmware.firmwareImage, fileAddress, page);
  if (fileAddress == 0) {
    const StartWord word = u.givenStartWord.value_or(
        StartWord{u.readBackPage[0], u.readBackPage[1], u.readBackPage[2]});
    page[0] = word[2];
    page[1] = word[1];
    page[2] = word[0];
  }
}

std::string StartWordBytes(const StartWord& word) {
  return Hex(word[0], 2) + " " + Hex(word[1], 2) + " " + Hex(word[2], 2);
}

std::string StartWordDigits(const StartWord& word) {
  return Hex(word[0], 2) + Hex(word[1], 2) + Hex(word[2], 2);
}

std::string StartWordText(const StartWord& word, bool given) {
  return "Start word " + StartWordBytes(word) + (given ? " written" : " kept");
}

namespace {

// Page 0's word is not a jump. The unit can only be mended while it stays in its boot
// loader: with the word of a good unit of the same model, as the update log recorded it.
Flow MendStartWord(UpdateRun& u, const StartWord& read) {
  const std::string what = std::string(kKeepSwitchedOn) + "\r\nThe unit's start word reads " +
                           StartWordBytes(read) +
                           ", which is not a jump to its boot loader: page 0 may have been "
                           "damaged by an interrupted update. Nothing was written.";
  const std::optional<RecordedStartWord> recorded =
      u.unitType == kUnitUnknown ? std::nullopt : FindRecordedStartWord(u.unitType);
  if (!recorded || u.readStartWordOnly) {
    return EndWithMessage(u,
                          what +
                              "\r\nRead the start word of a good unit of the same model with "
                              "flash --read-start-word, then run flash again with --start-word "
                              "and that word.",
                          kInvalidStartWordTitle);
  }
  const std::string offer = what + "\r\nThe last good start word of a " + ModelName(u.unitType) +
                            ": " + StartWordBytes(recorded->word) + ", read from this model on " +
                            recorded->when + " (flash --start-word " +
                            StartWordDigits(recorded->word) + "). Write it?";
  u.ending = kInvalidStartWordTitle;
  if (u.view.MessageBox(offer, kInvalidStartWordTitle, Buttons::OkCancel) != Answer::Ok) {
    u.view.EndProgram(0);
    return Flow::Ended;
  }
  u.ending.clear();
  u.givenStartWord = recorded->word;
  return Flow::Go;
}

}  // namespace

Flow ReadStartWord(UpdateRun& u) {
  const std::string during = "while reading Program Memory Bank: &H000000";
  u.pageZeroReadCount = ReadProgramPage(u, 0);
  for (int reread = 0; reread < kPageZeroRereads && u.pageZeroReadCount != kPageBytes; ++reread) {
    if (u.port.LineFailed()) break;
    SettleLine(u);
    u.pageZeroReadCount = ReadProgramPage(u, 0);
  }
  if (CheckLine(u, during) == Flow::Ended) return Flow::Ended;
  if (u.pageZeroReadCount != kPageBytes) return Flow::Go;
  const StartWord read{u.readBackPage[0], u.readBackPage[1], u.readBackPage[2]};
  u.startWordRead = read;
  // Any other first byte means page 0 was damaged, or what came was not page 0: writing
  // it back would leave a unit that never reaches its boot loader again.
  const bool jump = read[0] == kGotoOpcode;
  if (u.readStartWordOnly) {
    if (!jump) return MendStartWord(u, read);
    u.ShowStatus("Start word " + StartWordBytes(read) + " read (flash --start-word " +
                 StartWordDigits(read) + ")");
    return Flow::Go;
  }
  if (!u.givenStartWord && !jump && MendStartWord(u, read) == Flow::Ended) return Flow::Ended;
  // A good jump is the unit's own: a word given for it is more likely a mistake (another
  // model's, a typing slip) than a mend.
  if (u.givenStartWord && jump && *u.givenStartWord != read && !u.forceStartWord) {
    u.startWordRefused = true;
    const std::string text = "The unit's start word reads " + StartWordBytes(read) +
                             ", a jump to its boot loader, not the " +
                             StartWordBytes(*u.givenStartWord) +
                             " given: nothing was written, and the unit stays in its boot loader. "
                             "Leave out --start-word to keep the unit's own word, or add "
                             "--force-start-word to replace it.";
    // The box says it; a status line of the same words would print it twice.
    return EndWithMessage(u, text, "Start Word Differs");
  }
  const bool written = u.givenStartWord && *u.givenStartWord != read;
  u.ShowStatus(StartWordText(written ? *u.givenStartWord : read, written));
  return Flow::Go;
}

Flow WriteFirmwareImage(UpdateRun& u) {
  const Firmware& f = u.firmware;
  u.view.SetProgressRange(0, static_cast<int32_t>(f.endAddress));
  u.view.SetProgressPosition(0);
  if (u.identified == nullptr || u.identified->lastAddress < f.endAddress) {
    return EndWithInvalidFile(u, "Data File requires a larger memory model.");
  }
  // The first instruction word is the processor's own jump to its boot loader: it may
  // only ever be written back as it was read, never from a failed read. A read of more
  // than a page took stray bytes with it, which shift the word.
  if (u.pageZeroReadCount != kPageBytes) {
    return EndWithMessage(u,
                          "Program Memory Bank &H000000 could not be read back, so the "
                          "VORN Processor's start word cannot be kept. Nothing was written: " +
                              NextStepText(u, NextStep::AgainWithCode) + ".",
                          "Program Memory Read Failure");
  }

  PageBuffer page{};
  // The unacknowledged pages just written, and the first of them.
  int inARow = 0;
  uint32_t firstUnacknowledged = 0;
  for (uint32_t a = 0; a <= f.endAddress; a = NextPageAddress(a)) {
    if (StopPoint(u, "before writing Program Memory Bank: &H" + Hex(a / 2, 6)) == Flow::Ended) {
      return Flow::Ended;
    }
    BuildSentPage(u, a, page);
    ++u.pagesWritten;
    // From here the unit holds the word given: the log records it, not the damaged one.
    if (a == 0 && u.givenStartWord) u.startWordRead = *u.givenStartWord;
    if (WriteProgramPage(u, a / 2, page)) {
      inARow = 0;
    } else {
      if (u.port.LineFailed()) {
        return EndWithLostConnection(u, "while writing Program Memory Bank: &H" + Hex(a / 2, 6));
      }
      ++u.pagesNotAcknowledged;
      if (inARow++ == 0) firstUnacknowledged = a;
      // A slow unit misses one acknowledgement now and then; one that misses several in
      // a row has stopped answering, and every further page would cost its full wait.
      if (inARow == kUnacknowledgedPagesInARow) {
        const std::string text =
            "The unit stopped acknowledging after Program Memory Bank &H" +
            Hex(firstUnacknowledged / 2, 6) +
            "; it stays in its boot loader: " + NextStepText(u, NextStep::AgainWithCode) + ".";
        u.ShowStatus(text);
        return EndWithMessage(u, text, "Update Not Confirmed");
      }
    }
    u.view.SetProgressPosition(static_cast<int32_t>(NextPageAddress(a)));
  }
  return Flow::Go;
}

int FirstDifferingWord(const PageBuffer& sent, std::span<const uint8_t> readBack) {
  if (readBack.size() < sent.size()) return 0;
  for (int j = 0; j < kPageWords; ++j) {
    const uint8_t* w = &sent[kWordBytes * j];
    const uint8_t* r = &readBack[kWordBytes * j];
    if (r[0] != w[2] || r[1] != w[1] || r[2] != w[0]) return j;
  }
  return -1;
}

namespace {

// Reads the page back and compares it with what was sent (`differing`: the first word
// that differs, -1 for none). Only a read of exactly one page is compared: more means
// stray bytes joined it, less that some were lost. A read that is not the page as sent
// may be a late tail of an earlier reply rather than the unit's memory, so the page is
// read again once the line has settled; a sound line never pays for this.
int ReadPageForVerify(UpdateRun& u, uint32_t programAddress, const PageBuffer& sent,
                      int& differing) {
  int count = 0;
  for (int read = 0; read <= kVerifyRereads; ++read) {
    if (read > 0) {
      if (u.port.LineFailed()) break;
      SettleLine(u);
    }
    count = ReadPageBack(u, programAddress);
    differing = count == kPageBytes ? FirstDifferingWord(sent, u.rxBuffer) : -1;
    if (count == kPageBytes && differing < 0) break;
  }
  return count;
}

uint32_t SentWord(const PageBuffer& page, int j) {
  const uint8_t* w = &page[kWordBytes * j];
  return w[0] | w[1] << 8 | static_cast<uint32_t>(w[2]) << 16;
}

uint32_t ReadWord(std::span<const uint8_t> readBack, int j) {
  const uint8_t* r = &readBack[kWordBytes * j];
  return static_cast<uint32_t>(r[0]) << 16 | r[1] << 8 | r[2];
}

}  // namespace

Flow VerifyFirmwareImage(UpdateRun& u) {
  const Firmware& f = u.firmware;
  u.view.SetProgressPosition(0);
  PageBuffer page{};
  for (uint32_t a = 0; a <= f.endAddress; a = NextPageAddress(a)) {
    const std::string bank = "Program Memory Bank: &H" + Hex(a / 2, 6);
    if (StopPoint(u, "before verifying " + bank) == Flow::Ended) return Flow::Ended;
    BuildSentPage(u, a, page);
    u.ShowStatus("Verifying " + bank);
    int differing = -1;
    int count = ReadPageForVerify(u, a / 2, page, differing);
    for (int rewrite = 0; rewrite < kVerifyRewrites && (count != kPageBytes || differing >= 0);
         ++rewrite) {
      if (u.port.LineFailed()) break;
      u.ShowStatus("Rewriting " + bank);
      ++u.pagesRewritten;
      WriteProgramPage(u, a / 2, page);
      if (u.port.LineFailed()) break;
      count = ReadPageForVerify(u, a / 2, page, differing);
    }
    if (u.port.LineFailed()) return EndWithLostConnection(u, "while verifying " + bank);
    if (count != kPageBytes || differing >= 0) {
      const std::string text =
          "Program Memory Bank &H" + Hex(a / 2, 6) +
          (count != kPageBytes ? std::string(" could not be read back.")
                               : ", word " + std::to_string(differing) + ": wrote " +
                                     Hex(SentWord(page, differing), 6) + ", read " +
                                     Hex(ReadWord(u.rxBuffer, differing), 6) + ".") +
          " The unit stays in its boot loader: " + NextStepText(u, NextStep::AgainWithCode) + ".";
      u.ShowStatus(text);
      return EndWithMessage(u, text, "Verify Failed");
    }
    u.view.SetProgressPosition(static_cast<int32_t>(NextPageAddress(a)));
  }
  return Flow::Go;
}

}  // namespace vorn::updater
