// The capture read-out against arbitrary replies: the count the unit gives and the
// periods it lists are kept to the store's 2,500 cycles, nothing is read past the
// read-out line, and the graph, the store and the chosen cycle stay within the count.
//
// Input: up to three lines, LF-separated: the reply to "z?" (the count), the reply to
// "z" (the periods), the text typed into "Cycle No".

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "panel/control_ids.h"
#include "panel/cycle_capture.h"
#include "panel/number_format.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/panel/recording_view.h"

namespace {

using namespace vorn::panel;
using vorn::fuzz::Require;

class GraphView : public vorn::panel::testing::RecordingView {
 public:
  void GraphLine(double x1, double, double x2, double, Rgb) override { lines.push_back({x1, x2}); }
  struct Segment {
    double from, to;
  };
  std::vector<Segment> lines;
};

std::string_view NextLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view countReply = NextLine(rest);
  const std::string_view readout = NextLine(rest);
  const std::string_view typed = NextLine(rest);

  // The read-out in a buffer of its own exact size: a read past its end is a report.
  const auto bytes = std::make_unique<char[]>(readout.size());
  std::copy(readout.begin(), readout.end(), bytes.get());

  PanelState state;
  state.cycleCount = RoundToInt(vorn::ReadNumber(countReply));
  state.cycleFreqMin = 2000;
  state.cycleFreqMax = 0;
  GraphView view;
  DrawCycles(state, view, std::string_view(bytes.get(), readout.size()));

  const int count = std::clamp(state.cycleCount, 0, kMaxCycles);
  Require(state.cycleFreq[0] == 0, "no cycle 0");
  for (int i = 1; i <= kMaxCycles; ++i) {
    Require(std::isfinite(state.cycleFreq[i]) && state.cycleFreq[i] >= 0, "frequencies finite");
    Require(i <= count || state.cycleFreq[i] == 0, "nothing stored past the count");
  }
  Require(view.lines.size() + 1 <= static_cast<size_t>(std::max(count, 1)),
          "at most one line between each two cycles");
  for (const GraphView::Segment& s : view.lines) {
    Require(s.from >= 1 && s.to == s.from + 1 && s.to <= count, "lines within the count");
  }

  view.SetText(kCycleNumberBox, std::string(typed));
  ShowChosenCycle(state, view);
  if (count >= 1) {
    const double chosen = vorn::ReadNumber(view.GetText(kCycleNumberBox));
    Require(chosen >= 1 && chosen <= count && chosen == std::floor(chosen),
            "the chosen cycle is one of the count");
  }
  return 0;
}
