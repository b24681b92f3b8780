#include "benchmark/floor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "sim/uart.h"
#include "updater/boot_loader.h"
#include "updater/program_unit.h"
#include "updater/unit_detection.h"

namespace vorn::bench {

namespace {

using namespace vorn::updater;

// AwaitReply's five polls of 100 ms: the longest any reply wait lasts.
constexpr double kReplyWaitAllowanceMs = 500;
constexpr double kReplyPollMs = 100;

double WireMs(int bytes, int baud) {
  return bytes * static_cast<double>(sim::ByteTimeUs(baud)) / 1000.0;
}

// How long the application-mode AwaitReply takes for a reply complete at replyMs: its
// count is read every 100 ms, and the wait ends one sleep after the read that saw it.
double PolledWaitMs(double replyMs) {
  if (replyMs <= 0) return 0;
  const double polls = std::ceil(replyMs / kReplyPollMs) + 1;
  return std::min(polls * kReplyPollMs, kReplyWaitAllowanceMs);
}

// One exchange: from its start (the end of the one before) to its request's last byte
// on the wire (head), and to its end (floor).
struct Exchange {
  const char* kind = nullptr;
  double headMs = 0;
  double floorMs = 0;
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Leaves the command of an application-mode entry: the journal writes bytes outside
// printable ASCII as "\xNN", and what the probe left in the command buffer (it came at
// another rate) leads the command after it.
std::string CommandOf(std::string text) {
  while (text.size() >= 4 && text[0] == '\\' && text[1] == 'x' && std::isxdigit(text[2]) &&
         std::isxdigit(text[3])) {
    text.erase(0, 4);
  }
  return text;
}

// The exchange a journal entry stands for, with the updater's pauses around it;
// kind nullptr when the entry is none of the update's. `tildes` counts the "~" of the
// reset so far.
Exchange ExchangeOf(const sim::JournalEntry& e, int& tildes) {
  const int baud = e.baud;
  const std::string t = e.mode == "app" ? CommandOf(e.text) : e.text;
  if (e.mode == "app") {
    if (StartsWith(t, "noise ")) {
      // Sent at 115200 to a unit listening at 9600: the filler for a request a boot loader
      // may hold (the line watched for its acknowledgements), or the boot loader's probe;
      // no reply comes, so each wait runs out.
      const int bytes = std::stoi(t.substr(6));
      if (bytes == kConfigFillerBytes || bytes == kPageFillerBytes) {
        const double head = WireMs(bytes, kFastBaud);
        return {"held-request filler", head,
                head + (bytes == kConfigFillerBytes ? kConfigFillerWaitMs : kPageFillerWaitMs)};
      }
      return {"probe", WireMs(1, kFastBaud), kProbePauseMs + kReplyWaitAllowanceMs};
    }
    // What the filler and the probe decoded to fills the command buffer, and "s" may be
    // lost behind it: the line that ends at its CR is the status command's.
    if (t == "s" || t.empty()) {
      const double head = kAppBaudSettlePauseMs + WireMs(3, baud);
      return {"app status", head,
              kAppBaudSettlePauseMs + std::max(WireMs(3, baud), 1.0 * kAppStatusPauseMs)};
    }
    if (t == "i?") {
      const double head = WireMs(4, baud);
      return {"app identify", head, PolledWaitMs(head + WireMs(kAppIdentifyReplyBytes, baud))};
    }
    if (t == "~") {
      // Both go out together; the pauses follow the second.
      if (++tildes % 2 == 1) return {"reset to boot loader", WireMs(1, baud), WireMs(1, baud)};
      return {"reset to boot loader", WireMs(1, baud),
              std::max(WireMs(1, baud), 1.0 * kAppResetPauseMs + kBootBaudSettlePauseMs)};
    }
    return {};
  }
  if (t == "01 ...") {
    // The filler for a held request, into a boot loader that holds none: nothing answers.
    const double head = WireMs(kConfigFillerBytes, baud);
    return {"held-request filler", head, head + kConfigFillerWaitMs};
  }
  if (t == "09") {
    const double head = WireMs(1, baud);
    return {"device id", head,
            std::max(head + WireMs(kDeviceIdReplyBytes, baud), 1.0 * kDeviceIdPauseMs)};
  }
  if (StartsWith(t, "02 ") && t.size() == 11) {
    const double head = WireMs(1 + kAddressBytes, baud);
    const double floor = std::max(head + WireMs(kPageBytes, baud), 1.0 * kReadPagePauseMs);
    const unsigned address =
        std::stoul(t.substr(9, 2) + t.substr(6, 2) + t.substr(3, 2), nullptr, 16);
    if (address == kSignaturePageAddress)
      return {"signature read", head, floor + kSignaturePauseMs};
    return {"page read", head, floor};
  }
  if (StartsWith(t, "03 ")) {
    // The data follow the header after its pause; the acknowledgement follows the data.
    const double head = std::max(WireMs(1 + kAddressBytes, baud), 1.0 * kWriteHeaderPauseMs) +
                        WireMs(kPageBytes, baud);
    const double pauses = kWriteHeaderPauseMs + kWriteDataPauseMs + kWriteAckAttemptPauseMs;
    return {"page write", head, std::max(head + WireMs(kAckBytes, baud), 1.0 * pauses)};
  }
  if (StartsWith(t, "07 group ")) {
    const double head = WireMs(kConfigGroupBytes, baud);
    return {"configuration group", head,
            std::max(head + WireMs(kAckBytes, baud), 1.0 * kConfigGroupPauseMs)};
  }
  if (t == "07")
    return {"configuration", WireMs(1, baud),
            std::max(WireMs(1, baud), 1.0 * kConfigCommandPauseMs)};
  if (t == "08") return {"reset", WireMs(1, baud), std::max(WireMs(1, baud), 1.0 * kResetPauseMs)};
  return {};
}

ExchangeKind& KindNamed(std::vector<ExchangeKind>& kinds, const std::string& name) {
  for (ExchangeKind& k : kinds) {
    if (k.name == name) return k;
  }
  kinds.push_back({name});
  return kinds.back();
}

}  // namespace

UpdateFloor FloorOfUpdate(const std::vector<TimedEntry>& journal, double startMs, double endMs) {
  UpdateFloor result;
  std::vector<Exchange> exchanges;
  int tildes = 0;
  for (const TimedEntry& te : journal) {
    const Exchange x = ExchangeOf(te.entry, tildes);
    if (x.kind == nullptr) {
      result.error = "no floor for journal entry \"" + te.entry.mode + " " + te.entry.text + "\"";
      return result;
    }
    exchanges.push_back(x);
  }
  // The stretch before the first entry: the start pause and the first request.
  ExchangeKind& start = KindNamed(result.kinds, "start");
  start.count = 1;
  start.floorMs = kStartPauseMs + (exchanges.empty() ? 0 : exchanges.front().headMs);
  start.actualMs = (journal.empty() ? endMs : journal.front().atMs) - startMs;
  result.ms = kStartPauseMs;
  for (size_t i = 0; i < exchanges.size(); ++i) {
    const Exchange& x = exchanges[i];
    result.ms += x.floorMs;
    ExchangeKind& kind = KindNamed(result.kinds, x.kind);
    ++kind.count;
    kind.floorMs += x.floorMs - x.headMs;
    if (i + 1 < exchanges.size()) {
      kind.floorMs += exchanges[i + 1].headMs;
      kind.actualMs += journal[i + 1].atMs - journal[i].atMs;
    } else {
      kind.actualMs += endMs - journal[i].atMs;
    }
  }
  return result;
}

}  // namespace vorn::bench
