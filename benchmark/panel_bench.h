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
  // With the measurement record running: how late each poll tick came after its 1000 ms,
  // and the rows the record wrote.
  std::vector<double> tickLateMs;
  uint64_t recordRows = 0;
};

// The window offscreen in this process, as vornctl wires it, for `seconds` of polling.
PanelFigures RunPanelBench(const BenchFolder& folder, double seconds);

// The cost of one record row on the reader thread (formatted, written, flushed), in
// milliseconds, for each of `rows` rows; empty with `failure` set when it failed.
std::vector<double> RunRecordRowBench(const BenchFolder& folder, int rows, std::string& failure);

// Milliseconds from a pulled adapter's device being back under its COMn link to the
// first status line the panel shows from it, one per pull (`pulls` of them); empty with
// `failure` set when the panel did not come back.
std::vector<double> RunReconnectBench(const BenchFolder& folder, int pulls, std::string& failure);

// How long the window takes to answer while it waits for the unit: one row per fault, each
// with the latency of every probe event posted to the window's thread (one each 10 ms) from
// its posting to its handling. The goal is a p99 within 100 ms and no probe above 250 ms.
struct ResponseRow {
  std::string name;
  std::string failure;
  std::vector<double> latencyMs;
};
std::vector<ResponseRow> RunResponsivenessBench(const BenchFolder& folder);

// The same fault rows for the Win32 window of vornctl.exe under Wine, each answer that of
// a WM_NULL sent by window_driver.exe with SendMessageTimeout every 50 ms.
struct WinePanelPrograms {
  std::string wine;     // the loader, /usr/lib/wine/wine64
  std::string vornctl;  // vornctl.exe
  std::string driver;   // window_driver.exe
  std::string prefix;   // WINEPREFIX; its dosdevices/com15 is linked to the unit
};
std::vector<ResponseRow> RunWineResponsivenessBench(const BenchFolder& folder,
                                                    const WinePanelPrograms& programs);

// Milliseconds from starting the program to its first "m?" on the line; negative with
// `failure` set when none came.
double RunPanelStartBench(const BenchFolder& folder, const std::string& vornctl,
                          std::string& failure);

}  // namespace vorn::bench
