#pragma once
// The last capture as a CSV file ("Save Capture..." and vornctl --capture): one row per
// cycle as the graph draws it.
//
//   cycle,period_ticks,frequency_khz
//   1,3300,12.12
//
// The period is the read-out's field as the unit sent it, in ticks of 25 ns; the
// frequency is 40000 / period kHz with two decimals, empty for a cycle that has none
// (a period missing or reading as 0).
//
// Threads: UI thread.

#include <string>

#include "panel/panel_state.h"

namespace vorn::panel {

inline constexpr const char* kCaptureHeader = "cycle,period_ticks,frequency_khz";

// True once a capture has been drawn.
bool HasCapture(const PanelState& state);
// The whole file: the header and a row per drawn cycle.
std::string CaptureCsv(const PanelState& state);
// Writes CaptureCsv to `path`; false with why in `error`.
bool SaveCaptureCsv(const PanelState& state, const std::string& path, std::string& error);

}  // namespace vorn::panel
