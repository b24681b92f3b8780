#include "panel/command_set.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "panel/number_format.h"
#include "panel/status_line.h"
#include "serial/rate_recovery.h"

namespace vorn::panel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Replies that can have the status line's shape: the status line itself, and the "z"
// read-out, whose first period has 4 digits (1000..9999 ticks) for pulses of 4 to 40 kHz.
// Every other reply is a single number or word.
bool RepliesMayLookLikeStatus(std::string_view q) { return q == "m?" || q == "z"; }

}  // namespace

CommandSet::CommandSet(SerialPort& port, PanelState& state, Clock& clock)
    : port_(port), state_(state), clock_(clock) {}

void CommandSet::SendCommand(std::string_view text) {
  if (ExchangesStopped(state_)) return;
  std::string bytes(text);
  bytes += kLineEnd;
  port_.SendBytes(bytes);
}

void CommandSet::SendCommand(std::string_view text, int argument) {
  if (ExchangesStopped(state_)) return;
  std::string bytes(text);
  bytes += std::to_string(argument);
  bytes += kLineEnd;
  port_.SendBytes(bytes);
}

std::string CommandSet::SendQuery(std::string_view q) { return Query(q, false).line; }

QueryReply CommandSet::Ask(std::string_view q) { return Query(q, false); }

QueryReply CommandSet::AskLong(std::string_view q) { return Query(q, true); }

QueryReply CommandSet::Query(std::string_view q, bool longReply) {
  using std::chrono::milliseconds;
  using Steady = std::chrono::steady_clock;
  state_.queryPending = true;
  const bool ignoreStatus = !RepliesMayLookLikeStatus(q);
  const std::string older = state_.lastLine.Load();
  // Cleared before the query goes out, not after: the wait ends on the first line end,
  // and a prompt unit can answer before a flag cleared after the write would be.
  state_.replyArrived.Clear();
  SendCommand(q);
  const auto sent = Steady::now();
  const auto longest = sent + milliseconds(longReply ? kLongReplyWaitMs : kQueryWaitMs);
  auto deadline = sent + milliseconds(kQueryWaitMs);
  uint64_t bytesSeen = state_.bytesReceived.load();
  // The wait looks this often whether a long reply's bytes are still coming and whether
  // the program is stopping; a line end ends it at once.
  constexpr int kWaitCheckMs = 50;
  QueryReply reply;
  for (;;) {
    if (longReply) {
      const uint64_t bytes = state_.bytesReceived.load();
      if (bytes != bytesSeen) {
        bytesSeen = bytes;
        deadline = std::min(longest, Steady::now() + milliseconds(kQueryWaitMs));
      }
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - Steady::now());
    if (left.count() <= 0 || ExchangesStopped(state_)) {
      // No reply: the line held now, unless that is a status line this query ignored.
      reply.line = state_.lastLine.Load();
      if (ignoreStatus && ParseStatusLine(reply.line)) reply.line = older;
      break;
    }
    const int wait = std::min<int>(left.count(), kWaitCheckMs);
    if (!clock_.WaitFor([this](int ms) { return state_.replyArrived.WaitFor(ms); }, wait)) {
      continue;
    }
    // Cleared before the line is read: a line stored after this read sets it again.
    state_.replyArrived.Clear();
    reply.line = state_.lastLine.Load();
    // A status line that was on its way when the query went out (a poll's late answer)
    // is not this query's answer.
    if (!ignoreStatus || !ParseStatusLine(reply.line)) {
      reply.answered = true;
      break;
    }
  }
  state_.queryPending = false;
  return reply;
}

int CommandSet::SetInstrumentBaud(int rate) {
  state_.queryPending = true;
  const std::string reply = SendQuery("u?");
  // Held through the change (ChangeRate too): a status line read at the wrong rate is
  // garbage.
  state_.queryPending = true;
  if (ReadNumber(reply) == rate) {
    state_.queryPending = false;
    return 1;
  }
  ChangeRate(rate);
  return 0;
}

void CommandSet::ChangeRate(int rate) {
  if (ExchangesStopped(state_)) {
    state_.queryPending = false;
    return;
  }
  const RateExchangeHold hold(state_);
  state_.queryPending = true;
  ChangeUnitRate(port_, clock_, rate,
                 {[this](std::string_view bytes) { port_.SendBytes(std::string(bytes)); },
                  [this] { SendQuery("U"); }});
}

void CommandSet::SendFreqShift() {
  shiftSent_ = FreqShiftCommand(state_.freqShift, state_.inputFrequency.load());
  SendCommand(shiftSent_);
  clock_.SleepMs(kCommandPauseMs);
}

bool CommandSet::FollowInputFrequency() {
  if (!state_.freqShiftEnabled || ExchangesStopped(state_)) return false;
  if (FreqShiftCommand(state_.freqShift, state_.inputFrequency.load()) == shiftSent_) return false;
  SendFreqShift();
  return true;
}

std::string FreqShiftCommand(int shiftPercent, double inputKhz) {
  if (shiftPercent == 0) return "fp0";
  // The shift moves the simulated echo's period: base and shifted periods in ticks.
  double count = 0;
  if (inputKhz != 0 && std::isfinite(inputKhz)) {
    const double base = std::nearbyint(kTicksPerMs / inputKhz);
    const double shifted = std::nearbyint(kTicksPerMs / ((shiftPercent / 100.0 + 1) * inputKhz));
    count = std::fabs(shifted - base);
  }
  // A shift of -100 % or less has no finite period; the unit then gets no shift count.
  if (!std::isfinite(count)) count = 0;
  const int n = RoundLimited(count, 0, std::numeric_limits<int>::max());
  return (shiftPercent > 0 ? "fp" : "fn") + std::to_string(n);
}

bool PollTickSendsStatusQuery(PanelState& state) {
  if (++state.pollTick > 9) {
    state.pollTick = 0;
    return false;
  }
  return !state.captureBusy;
}

}  // namespace vorn::panel
