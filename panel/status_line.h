#pragma once
// The status line the instrument answers "m?" with: its eight fields, and their way into
// the window's boxes and the measurement record.
//
// Threads: HandleStatusLine runs on the reader thread and reaches the window only through
// PanelView::PostToUi.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "panel/control_ids.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"

namespace vorn::panel {

// The eight fields of a status line, or nothing when the line has not its shape: longer
// than 5 characters, with its first comma at character 5 to 9 (counting from 1).
// Field 8 is already cut to its first 5 characters.
struct StatusFields {
  std::array<std::string, 8> field;
};
std::optional<StatusFields> ParseStatusLine(std::string_view line);

// Where the status line's eight fields are shown, in field order. Fields 7 and 8 (the
// bottom echo as the unit reports it) only while `bottomEchoRefresh` allows; the first
// kEveryStatusLineBoxes are filled by every status line.
inline constexpr std::array<int, 8> kStatusBoxes = {
    kInputFrequencyBox,   kInputWidthBox,   kInputPeriodBox, kInputVoltsBox,
    kFreqShiftDisplayBox, kWidthDisplayBox, kBottomDepthBox, kBottomLevelBox};
inline constexpr size_t kEveryStatusLineBoxes = 6;

// Status-line handling, for each line the reader offers while no query waits: ignores a
// line of the wrong shape; else puts fields 1 to 6 into boxes 1023, 1024, 1025, 1026,
// 1006, 1014, takes `inputFrequency` from field 1, and while `bottomEchoRefresh` is not
// 0 puts fields 7 and 8 into boxes 1015 and 1016 and counts it down. While the record
// runs, the line also becomes its row.
// True when the line was a status line and went to the boxes.
bool HandleStatusLine(std::string_view line, PanelState& state, PanelView& view);

}  // namespace vorn::panel
