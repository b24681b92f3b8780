#pragma once
// The pulse capture behind the Update button. The instrument answers "z?" with the number
// of cycles it captured of the sounder's last transmit pulse and "z" with their periods,
// comma-separated, in ticks of 25 ns. The panel plots each cycle's frequency
// (40000 / period kHz) in the cycle graph (1204) and shows one chosen cycle in "Cycle No"
// (1207), "Cycle Width" (1209, microseconds) and "Cycle Freq." (1212, kHz).
//
// A cycle whose period is missing or reads as 0 (rounded) has no frequency: its
// `cycleFreq` stays 0, it is left out of the plotted range, the line has a gap there, and
// its width and frequency boxes are left empty when it is chosen.
//
// Threads: UI thread only.

#include <string>
#include <string_view>

#include "base/clock.h"
#include "panel/command_set.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"

namespace vorn::panel {

inline constexpr int kCaptureCountQueries = 5;  // "z?" is asked at most this often per click
// A capture of this many cycles or fewer is no pulse worth drawing; the count is asked
// again while it is below.
inline constexpr int kMinDrawnCycles = 10;
inline constexpr int kCapturePauseMs = 50;  // after each of the capture's queries
// From one "z?" to the next at least this long, however soon the unit answers.
inline constexpr int kCaptureQuerySpacingMs = 150;
// The graph's own scale, in which the three labels are placed: its size in dialog units.
inline constexpr double kGraphWidthUnits = 265;
inline constexpr double kGraphHeightUnits = 90;
inline constexpr Rgb kCycleLineColour{0, 0, 255};

// The status bar's word when a capture came to nothing because the unit did not answer.
inline constexpr const char* kNoCaptureText = "No capture: the unit did not answer";

// How a capture ended: drawn, no answer (or no read-out) from the unit, or a count of
// kMinDrawnCycles or fewer, which is no pulse. `reportedCycles` is the unit's count, also
// when only the first kMaxCycles of it were drawn.
enum class CaptureEnd { kDrawn, kNoAnswer, kNoPulse };
struct CaptureOutcome {
  CaptureEnd end = CaptureEnd::kNoAnswer;
  int reportedCycles = 0;
};
// For a capture the store cut short: "Capture cut to 2,500 of 10,000 cycles" (the status
// bar's words; the command line prints them too). "" for one drawn whole.
std::string CaptureCutText(int reportedCycles);

// Update button, run after the button has disabled itself and set `captureBusy` (so the
// poll timer sends no "m?" that could answer a capture query). Asks "z?" until the count
// is 10 or more, at most five times, 50 ms after each and at least 150 ms apart; with
// more than 10 cycles reads the periods once with "z" (waiting as long as the read-out's
// bytes keep coming, up to 30 s) and draws them (DrawCycles). A count above the store's
// 2,500 cycles takes the first 2,500 (a read-out longer than the reader's line buffer
// arrives as its head, which holds them) and puts CaptureCutText in the status bar. A "z?" without
// an answer ends the capture at once (an answer that is no count reads as 0 and is asked again); a
// capture that ends without a count, and a "z" whose answer is no read-out, draw nothing and put
// kNoCaptureText in the status bar. A capture that is not drawn leaves the last one
// (graph, boxes and `cycleCount`) as it was. Ends with the button enabled and
// `captureBusy` clear, whatever happened. Blocks the UI thread: 2.6 s when the unit does
// not answer, up to about 30 s while a long read-out arrives. Returns how it ended.
CaptureOutcome CaptureCycles(PanelState& state, PanelView& view, CommandSet& commands,
                             Clock& clock);

// A "z?" answer: a whole number, blanks around it allowed.
bool IsCaptureCount(std::string_view line);
// A "z" answer: comma-separated periods in ticks; never text, never a status line (a line
// of its shape with its eight fields).
bool IsCaptureReadOut(std::string_view line);

// Keeps `captureText` and takes `cycleFreq` from its periods for cycles 1 to
// `cycleCount`, and draws them with `cycleFreqMin`/`cycleFreqMax` as the range: the
// graph cleared; the labels for the lowest and highest frequency and the cycle count;
// one blue line from each cycle to the next; cycle 1 shown in the boxes; the capture's
// export commands and the Update button enabled.
void DrawCycles(PanelState& state, PanelView& view, std::string_view captureText);

// Enter in "Cycle No": the typed number, limited to 1..`cycleCount`, written back plain,
// with that cycle's width and frequency. Before any capture nothing changes.
void ShowChosenCycle(const PanelState& state, PanelView& view);

}  // namespace vorn::panel
