/*
 * Turns the last capture into CSV: CaptureCsv writes the header, then one row per counted cycle
 * from captureText's fields and cycleFreq, and SaveCaptureCsv writes that text to a file.
 */
#include "panel/capture_export.h"

#include <algorithm>
#include <charconv>

#include "base/csv_file.h"
#include "panel/field_split.h"

namespace vorn::panel {

namespace {

// Two decimals, whatever the process's locale (the window's C library locale may write
// a decimal comma).
std::string TwoDecimals(double value) {
  char text[64];
  // to_chars ignores the locale, so the point is always a dot; on failure the cell is left empty.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

}  // namespace

bool HasCapture(const PanelState& state) {
  return state.cycleCount > 0 && !state.captureText.empty();
}

std::string CaptureCsv(const PanelState& state) {
  std::string out = std::string(kCaptureHeader) + "\n";
  if (!HasCapture(state)) return out;
  // Rows stop at kMaxCycles however many cycles were counted; fields and frequencies are both
  // taken from index 1.
  const int count = std::min(state.cycleCount, kMaxCycles);
  for (int i = 1; i <= count; ++i) {
    const double freq = state.cycleFreq[i];
    out += CsvRow({std::to_string(i), Field(state.captureText, i, Blanks::kSkipLeadingSpaces),
                   freq > 0 ? TwoDecimals(freq) : std::string()});
  }
  return out;
}

bool SaveCaptureCsv(const PanelState& state, const std::string& path, std::string& error) {
  return WriteTextFile(path, CaptureCsv(state), error);
}

}  // namespace vorn::panel
