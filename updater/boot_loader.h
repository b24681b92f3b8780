#pragma once
// The processor's boot-loader protocol at 115200 baud: one command byte, for some
// commands a 3-byte program address (least significant byte first) and page data. No
// framing, no checksum; the reply length follows from the command, and the pace from
// fixed pauses and from reply waits (AwaitFixedReply) that end once the reply's fixed
// length has come.

#include <cstdint>
#include <span>

#include "updater/updater.h"

namespace vorn::updater {

// Command bytes.
constexpr uint8_t CmdReadProgramPage = 0x02;   // + address; reply kPageBytes
constexpr uint8_t CmdWriteProgramPage = 0x03;  // + address, pause, kPageBytes; reply 1 ack
constexpr uint8_t CmdWriteConfig = 0x07;       // pause, 8 groups of 3; 1 ack per group
constexpr uint8_t CmdResetProcessor = 0x08;    // no reply
constexpr uint8_t CmdReadDeviceId = 0x09;      // reply kDeviceIdReplyBytes

// Sizes on the wire.
constexpr int kAddressBytes = 3;
constexpr int kPageWords = 512;
constexpr int kWordBytes = 3;                        // low, middle, upper
constexpr int kPageBytes = kPageWords * kWordBytes;  // 1536
constexpr int kDeviceIdReplyBytes = 8;               // id low, id high, 6 unused
constexpr int kAckBytes = 1;                         // any value counts

// Pauses in milliseconds, one place per exchange.
constexpr int kDeviceIdPauseMs = 50;  // after CmdReadDeviceId, before the reply wait
constexpr int kReadPagePauseMs = 25;  // after the read request, before the reply wait
// After a page read's 1,536 bytes, the line quiet this long has nothing more to bring: a
// USB adapter passes on what it holds at least every 16 ms. Bytes that did come with the
// page (a stray lead) make the read more than a page, and page 0's start word is never
// taken from such a read.
constexpr int kReadPageQuietMs = 20;
constexpr int kWriteHeaderPauseMs = 10;  // between the write header and the page data
constexpr int kWriteDataPauseMs = 100;   // after the page data, before the ack attempts
constexpr int kWriteAckAttempts = 5;     // each: kWriteAckAttemptPauseMs, then a reply wait
constexpr int kWriteAckAttemptPauseMs = 20;
constexpr int kConfigCommandPauseMs = 50;  // after CmdWriteConfig, before the first group
constexpr int kConfigGroupPauseMs = 10;    // after each group, before its ack wait
constexpr int kResetPauseMs = 1000;        // after CmdResetProcessor; nothing is read

// Sends txBuffer[0..n-1] in one write, after filling rxBuffer with spaces: the bytes
// follow each other on the wire with no gap either way, and a USB adapter's driver is
// paid once per request instead of once per byte. Sends nothing when the line has
// already failed (a write error, a write not taken, a hang-up).
void SendBuffer(UpdateRun& u, int n);
// A boot-loader request: discards waiting input first, so a late tail of an earlier
// reply is never taken for this one's reply or acknowledgement, then SendBuffer.
void SendRequest(UpdateRun& u, int n);

// The identification in a CmdReadDeviceId reply: low byte first.
uint16_t DeviceIdFromReply(const RxBuffer& rx);

// "Reading Program Memory Bank: &H" + address, request, reply into readBackPage. Returns
// the AwaitFixedReply result: kPageBytes or more when enough came, 0 when short or missing.
int ReadProgramPage(UpdateRun& u, uint32_t programAddress);

// ReadProgramPage's request for checking a page just written: bytes still waiting (a
// late acknowledgement) are discarded first, no status line is shown, and the reply
// stays in rxBuffer, so readBackPage keeps page 0 as it was before the update. Returns
// the AwaitFixedReply result.
int ReadPageBack(UpdateRun& u, uint32_t programAddress);

// Before a page is read again after a read-back that was not the page as sent: a late
// tail of an earlier reply comes up to about 100 ms after it, so the line is left until
// it has been quiet this long (at most kSettleLimitMs), and what came meanwhile is
// discarded.
constexpr int kSettleQuietMs = 150;
constexpr int kSettlePollMs = 10;
constexpr int kSettleLimitMs = 1000;
void SettleLine(UpdateRun& u);

// Filler for a request the boot loader may still hold from an update that was cut off:
// it completes a held page write as data (or its address), a held page read's address,
// and a held configuration write's groups, where every group it starts is flagged "leave
// this word alone"; a boot loader that holds nothing takes 0x01 for no command and drops
// it. Being one value, it may go out in one write whatever the boot loader has taken of
// a group. docs/FAULTS.md gives each held state.
constexpr uint8_t kHeldRequestFiller = 0x01;
// Enough filler to complete the longest configuration write (all its group bytes), and
// the longest page write (the address and the page).
constexpr int kConfigFillerBytes = kConfigGroups * kConfigGroupBytes;
constexpr int kPageFillerBytes = kAddressBytes + kPageBytes;
// How long the line is watched after each filler when nothing comes: a configuration
// group is acknowledged as soon as it is stored; a page after its write, which the page
// write's own pause and one reply wait cover.
constexpr int kConfigFillerWaitMs = 150;
constexpr int kPageFillerWaitMs = kWriteDataPauseMs + 500;
// Sends `count` filler bytes, then watches the line: for waitMs when nothing comes, else
// until it has been quiet kSettleQuietMs (at most kSettleLimitMs). Returns how many bytes
// came (acknowledgements, or a held page read's reply); they are dropped.
int SendFiller(UpdateRun& u, int count, int waitMs);

// Writes one page; true when the unit acknowledged it.
bool WriteProgramPage(UpdateRun& u, uint32_t programAddress, std::span<const uint8_t> page);

// "Writing Configuration Memory", then the eight groups of configBlock. Counts groups
// not acknowledged; ends the program when the line fails.
Flow WriteConfiguration(UpdateRun& u);

// "Resetting Processor", CmdResetProcessor, one second. Ended (nothing shown: the
// caller says what the unit needs) when the line failed on the way or in the pause.
Flow ResetProcessor(UpdateRun& u);

// Ends the program with the lost-connection box; `during` names the step, e.g. "while
// writing Program Memory Bank: &H000C00".
Flow EndWithLostConnection(UpdateRun& u, const std::string& during);
// EndWithLostConnection when the line has failed, else Go.
Flow CheckLine(UpdateRun& u, const std::string& during);

}  // namespace vorn::updater
