/*
 * Turns one line from the reader thread into the eight status fields. ParseStatusLine checks the
 * line's length and where its first comma falls, then splits it. HandleStatusLine adds the line to
 * a running record, stores the input frequency in the shared state and posts the fields to the
 * window's boxes through PostToUi. The two bottom boxes are filled only while the shared counter
 * `bottomEchoRefresh` allows; this code counts it down once per line.
 */
#include "panel/status_line.h"

#include <chrono>
#include <utility>

#include "base/number_text.h"
#include "panel/field_split.h"

namespace vorn::panel {

namespace {

constexpr size_t kStatusLevelChars = 5;
constexpr size_t kMinStatusLength = 6;
constexpr size_t kFirstCommaFrom = 4;  // 0-based: character 5
constexpr size_t kFirstCommaTo = 8;    // character 9

}  // namespace

std::optional<StatusFields> ParseStatusLine(std::string_view line) {
  const size_t comma = line.find(',');
  // A line with no comma gets npos from find, which is above kFirstCommaTo, so it is refused.
  // "50.0,12,..." has its comma at index 4 and passes.
  if (line.size() < kMinStatusLength || comma < kFirstCommaFrom || comma > kFirstCommaTo) {
    return std::nullopt;
  }
  StatusFields fields;
  for (int i = 0; i < 8; ++i) fields.field[i] = Field(line, i + 1, Blanks::kSkipLeadingSpaces);
  if (fields.field[7].size() > kStatusLevelChars) fields.field[7].resize(kStatusLevelChars);
  return fields;
}

bool HandleStatusLine(std::string_view line, PanelState& state, PanelView& view) {
  auto parsed = ParseStatusLine(line);
  if (!parsed) return false;
  if (state.record.Active()) {
    std::array<std::string, 8> received = parsed->field;
    // The record gets field 8 uncut from the line; only the boxes' copy is cut to
    // kStatusLevelChars.
    received[7] = Field(line, 8, Blanks::kSkipLeadingSpaces);
    state.record.Add(std::chrono::system_clock::now(), received);
  }
  state.inputFrequency = ReadNumber(parsed->field[0]);
  // Counted down here, set to 5 by the UI thread: a set in between must not be lost.
  bool bottomEcho = false;
  int16_t left = state.bottomEchoRefresh.load();
  // A negative count shows the bottom boxes without counting down. A failed compare_exchange_weak
  // reloads `left` and tries again, so a 5 set meanwhile by the UI thread is counted from, not
  // overwritten. At 0 the loop ends with the boxes left out.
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
  ++state.statusLinesShown;
  return true;
}

}  // namespace vorn::panel
