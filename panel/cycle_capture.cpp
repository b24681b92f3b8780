#include "panel/cycle_capture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "panel/control_ids.h"
#include "panel/field_split.h"
#include "panel/number_format.h"
#include "panel/status_line.h"

namespace vorn::panel {

namespace {

// The periods of cycles 1..count as numbers, index 0 for cycle 1; a missing field reads
// as 0.
std::vector<double> CyclePeriods(std::string_view captureText, int count) {
  std::vector<double> periods(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    periods[i - 1] = ReadNumber(Field(captureText, i, Blanks::kSkipLeadingSpaces));
  }
  return periods;
}

// kHz of one cycle, as it is plotted, shown and taken into the graph's range: a period
// that rounds to 0 or less gives no frequency, which the store's 0 marks. The period
// itself is not rounded, so a fractional one (7.5 ticks) keeps its point inside the range
// and in agreement with "Cycle Freq.".
double CycleFrequency(double periodTicks) {
  return RoundToInt(periodTicks) > 0 ? kTicksPerMs / periodTicks : 0;
}

void ShowCycle(const PanelState& state, PanelView& view, int n) {
  view.SetText(kCycleNumberBox, PlainText(n));
  const double freq = state.cycleFreq[n];
  if (freq > 0) {
    view.SetText(kCycleWidthBox, MaskedText(1000.0 * (1.0 / freq), "####.###"));
    view.SetText(kCycleFreqBox, MaskedText(freq, "###.#"));
  } else {
    view.SetText(kCycleWidthBox, "");
    view.SetText(kCycleFreqBox, "");
  }
}

// 10000 as "10,000".
std::string GroupedThousands(int n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return digits;
}

void EndCapture(PanelState& state, PanelView& view) {
  view.Enable(kUpdateButton, true);
  state.captureBusy = false;
}

}  // namespace

CaptureOutcome CaptureCycles(PanelState& state, PanelView& view, CommandSet& commands,
                             Clock& clock) {
  view.Enable(kUpdateButton, false);
  state.updatingControls = 0;

  int count = 0;
  bool counted = false;
  for (int asked = 0; count < kMinDrawnCycles && asked < kCaptureCountQueries; ++asked) {
    // A unit still filling its capture gets the time between two counts that the
    // query's shortest wait and the pause after it always gave it. Counted from the
    // answer: a program held by a busy machine between taking the time and sending the
    // query would otherwise send the next one sooner.
    const QueryReply reply = commands.Ask("z?");
    const int64_t askedAt = clock.NowMs();
    clock.SleepMs(kCapturePauseMs);
    // No answer: the line holds an older reply, never a count, and asking again only
    // holds the window longer.
    if (!reply.answered) {
      EndCapture(state, view);
      view.SetStatusText(kNoCaptureText);
      return {CaptureEnd::kNoAnswer, 0};
    }
    counted = IsCaptureCount(reply.line);
    count = counted ? RoundToInt(ReadNumber(reply.line)) : 0;
    const int64_t early = askedAt + kCaptureQuerySpacingMs - clock.NowMs();
    if (count < kMinDrawnCycles && asked + 1 < kCaptureCountQueries && early > 0) {
      clock.SleepMs(static_cast<int>(early));
    }
  }
  // A capture that is not drawn leaves the last one, graph, boxes and count, for Enter in
  // "Cycle No" to choose from.
  if (count <= kMinDrawnCycles) {
    EndCapture(state, view);
    if (!counted) view.SetStatusText(kNoCaptureText);
    return {counted ? CaptureEnd::kNoPulse : CaptureEnd::kNoAnswer, count};
  }

  // The read-out of a long capture takes seconds on the line: the wait goes on while its
  // bytes keep coming.
  const QueryReply readOut = commands.AskLong("z");
  clock.SleepMs(kCapturePauseMs);
  if (!readOut.answered || !IsCaptureReadOut(readOut.line)) {
    EndCapture(state, view);
    view.SetStatusText(kNoCaptureText);
    return {CaptureEnd::kNoAnswer, count};
  }
  const std::string& captureText = readOut.line;
  // The store holds 2,500 cycles: a longer capture is read and drawn up to there.
  state.cycleCount = std::min(count, kMaxCycles);

  // kHz: an empty range, widened by each cycle that has a frequency.
  state.cycleFreqMax = 0;
  state.cycleFreqMin = 2000;
  for (double period : CyclePeriods(captureText, state.cycleCount)) {
    const double freq = CycleFrequency(period);
    if (freq == 0) continue;
    state.cycleFreqMax = std::max(state.cycleFreqMax, freq);
    state.cycleFreqMin = std::min(state.cycleFreqMin, freq);
  }

  DrawCycles(state, view, captureText);
  state.captureBusy = false;
  if (count > kMaxCycles) view.SetStatusText(CaptureCutText(count));
  return {CaptureEnd::kDrawn, count};
}

std::string CaptureCutText(int reportedCycles) {
  if (reportedCycles <= kMaxCycles) return {};
  return "Capture cut to " + GroupedThousands(kMaxCycles) + " of " +
         GroupedThousands(reportedCycles) + " cycles";
}

bool IsCaptureCount(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const size_t end = line.find_first_not_of("0123456789", first);
  if (end == first) return false;
  return end == std::string_view::npos ||
         line.find_first_not_of(" \t", end) == std::string_view::npos;
}

bool IsCaptureReadOut(std::string_view line) {
  if (line.find_first_of("0123456789") == std::string_view::npos) return false;
  if (line.find_first_not_of("0123456789.+-eE, \t") != std::string_view::npos) return false;
  // A status line is numbers too, but eight of them; a read-out that is drawn has more.
  constexpr size_t kStatusFields = 8;
  return !ParseStatusLine(line) ||
         static_cast<size_t>(std::count(line.begin(), line.end(), ',')) != kStatusFields - 1;
}

void DrawCycles(PanelState& state, PanelView& view, std::string_view captureText) {
  state.captureText = std::string(captureText);
  const int count = std::clamp(state.cycleCount, 0, kMaxCycles);
  state.cycleFreq.fill(0);
  const std::vector<double> periods = CyclePeriods(captureText, count);
  for (int i = 1; i <= count; ++i) state.cycleFreq[i] = CycleFrequency(periods[i - 1]);

  view.GraphClear();
  view.GraphSetScale(0, kGraphHeightUnits, kGraphWidthUnits, 0);
  view.GraphPrint(5, 15, MaskedText(state.cycleFreqMin, "####") + "KHZ");
  view.GraphPrint(5, 85, MaskedText(state.cycleFreqMax, "####") + "KHZ");
  view.GraphPrint(235, 15, MaskedText(count, "####") + "cyc");

  view.GraphSetScale(1, state.cycleFreqMax + 1, count, state.cycleFreqMin - 1);
  for (int i = 1; i < count; ++i) {
    // A cycle without a frequency leaves a gap on either side of it.
    if (state.cycleFreq[i] > 0 && state.cycleFreq[i + 1] > 0) {
      view.GraphLine(i, state.cycleFreq[i], i + 1, state.cycleFreq[i + 1], kCycleLineColour);
    }
  }

  if (count >= 1) ShowCycle(state, view, 1);
  EnableControls(view, {kSaveCaptureMenu, kSaveCapturePictureMenu}, count >= 1);
  view.Enable(kUpdateButton, true);
}

void ShowChosenCycle(const PanelState& state, PanelView& view) {
  view.SelectAllText(kCycleNumberBox);
  if (state.cycleCount < 1) return;
  const int last = std::min(state.cycleCount, kMaxCycles);
  const int n = std::clamp(RoundToInt(ReadNumber(view.GetText(kCycleNumberBox))), 1, last);
  ShowCycle(state, view, n);
}

}  // namespace vorn::panel
