#include "panel/command_set.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "panel/control_ids.h"
#include "panel/field_split.h"
#include "panel/number_format.h"
#include "serial/number_text.h"

namespace vorn::panel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Where the status line's eight fields are shown, in field order. Fields 7 and 8 (the
// bottom echo as the unit reports it) only while `bottomEchoRefresh` allows.
constexpr std::array<int, 8> kStatusBoxes = {
    kInputFrequencyBox,   kInputWidthBox,   kInputPeriodBox, kInputVoltsBox,
    kFreqShiftDisplayBox, kWidthDisplayBox, kBottomDepthBox, kBottomLevelBox};
constexpr size_t kStatusLevelChars = 5;
constexpr size_t kMinStatusLength = 6;
constexpr size_t kFirstCommaFrom = 4;  // 0-based: character 5
constexpr size_t kFirstCommaTo = 8;    // character 9

// Replies that can have the status line's shape: the status line itself, and the "z"
// read-out, whose first period has 4 digits (1000..9999 ticks) for pulses of 4 to 40 kHz.
// Every other reply is a single number or word.
bool RepliesMayLookLikeStatus(std::string_view q) { return q == "m?" || q == "z"; }

}  // namespace

CommandSet::CommandSet(SerialPort& port, PanelState& state, Clock& clock)
    : port_(port), state_(state), clock_(clock) {}

void CommandSet::SendCommand(std::string_view text) {
  std::string bytes(text);
  bytes += kLineEnd;
  port_.SendBytes(bytes);
}

void CommandSet::SendCommand(std::string_view text, int argument) {
  std::string bytes(text);
  bytes += std::to_string(argument);
  bytes += kLineEnd;
  port_.SendBytes(bytes);
}

std::string CommandSet::SendQuery(std::string_view q) {
  state_.queryPending = 1;
  const bool ignoreStatus = !RepliesMayLookLikeStatus(q);
  const std::string older = state_.lastLine.Load();
  // Cleared before the query goes out, not after: the wait ends on the first line end,
  // and a prompt unit can answer before a flag cleared after the write would be.
  state_.replyArrived.Clear();
  SendCommand(q);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryWaitMs);
  std::string reply;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !state_.replyArrived.WaitFor(static_cast<int>(left.count()))) {
      // No reply: the line held now, unless that is a status line this query ignored.
      reply = state_.lastLine.Load();
      if (ignoreStatus && ParseStatusLine(reply)) reply = older;
      break;
    }
    // Cleared before the line is read: a line stored after this read sets it again.
    state_.replyArrived.Clear();
    reply = state_.lastLine.Load();
    // A status line that was on its way when the query went out (a poll's late answer)
    // is not this query's answer.
    if (!ignoreStatus || !ParseStatusLine(reply)) break;
  }
  state_.queryPending = 0;
  return reply;
}

int CommandSet::SetInstrumentBaud(int rate) {
  state_.queryPending = 1;
  const std::string reply = SendQuery("u?");
  // Held through the change: a status line read at the wrong rate is garbage.
  state_.queryPending = 1;
  if (ReadNumber(reply) == rate) {
    state_.queryPending = 0;
    return 1;
  }
  // "u" alone ends in CR: the unit acts on the rate at the CR.
  port_.SendBytes("u" + std::to_string(rate) + "\r");
  clock_.SleepMs(kBaudSwitchPauseMs);
  port_.SetBaudRate(rate);
  clock_.SleepMs(kBaudSwitchPauseMs);
  SendQuery("U");  // the confirmation; its reply is not examined
  clock_.SleepMs(kBaudSettlePauseMs);
  return 0;
}

void CommandSet::SendFreqShift() {
  SendCommand(FreqShiftCommand(state_.freqShift, state_.inputFrequency.load()));
  clock_.SleepMs(kCommandPauseMs);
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

std::optional<StatusFields> ParseStatusLine(std::string_view line) {
  const size_t comma = line.find(',');
  if (line.size() < kMinStatusLength || comma < kFirstCommaFrom || comma > kFirstCommaTo) {
    return std::nullopt;
  }
  StatusFields fields;
  for (int i = 0; i < 8; ++i) fields.field[i] = Field(line, i + 1, Blanks::kSkipLeadingSpaces);
  if (fields.field[7].size() > kStatusLevelChars) fields.field[7].resize(kStatusLevelChars);
  return fields;
}

void HandleStatusLine(std::string_view line, PanelState& state, PanelView& view) {
  auto parsed = ParseStatusLine(line);
  if (!parsed) return;
  if (state.record.Active()) {
    std::array<std::string, 8> received = parsed->field;
    received[7] = Field(line, 8, Blanks::kSkipLeadingSpaces);
    state.record.Add(std::chrono::system_clock::now(), received);
  }
  state.inputFrequency = ReadNumber(parsed->field[0]);
  // Counted down here, set to 5 by the UI thread: a set in between must not be lost.
  bool bottomEcho = false;
  int16_t left = state.bottomEchoRefresh.load();
  while (left != 0) {
    if (left < 0 ||
        state.bottomEchoRefresh.compare_exchange_weak(left, static_cast<int16_t>(left - 1))) {
      bottomEcho = true;
      break;
    }
  }
  const int shown = bottomEcho ? 8 : 6;
  view.PostToUi([&view, fields = std::move(parsed->field), shown] {
    for (int i = 0; i < shown; ++i) view.SetText(kStatusBoxes[i], fields[i]);
  });
}

bool PollTickSendsStatusQuery(PanelState& state) {
  if (++state.pollTick > 9) {
    state.pollTick = 0;
    return false;
  }
  return state.captureBusy == 0;
}

}  // namespace vorn::panel
