#pragma once
// Figures (c) and (d): the control panel polling the simulated test set, and the time
// the program vornctl takes from its start to its first status query.

#include <string>
#include <vector>

#include "benchmark/bench_support.h"

namespace vorn::bench {

struct PanelFigures {
  std::string failure;
  double seconds = 0;   // of polling measured
  double cpuShare = 0;  // CPU seconds per second: the share of one core
  // From the simulated unit's write of a status line's CR to the volts box painted
  // with it, one per line shown, of the linesSent status lines of the span.
  std::vector<double> delaysMs;
  int linesSent = 0;
};

// The window offscreen in this process, as vornctl wires it, for `seconds` of polling.
PanelFigures RunPanelBench(const BenchFolder& folder, double seconds);

// Milliseconds from a pulled adapter's device being back under its COMn link to the
// first status line the panel shows from it, one per pull (`pulls` of them); empty with
// `failure` set when the panel did not come back.
std::vector<double> RunReconnectBench(const BenchFolder& folder, int pulls, std::string& failure);

// Milliseconds from starting the program to its first "m?" on the line; negative with
// `failure` set when none came.
double RunPanelStartBench(const BenchFolder& folder, const std::string& vornctl,
                          std::string& failure);

}  // namespace vorn::bench
