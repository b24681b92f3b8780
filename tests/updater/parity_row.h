#pragma once
// The parity row of the flash window: the same operator's events on each face (Qt
// offscreen, Win32 under Wine) give the unit the same requests, and the status list and
// the box the same texts, as the window's controller gives with a recording window. The
// events, on a simulated 2C in its application on port 4, with no firmware file in the
// folder: "Comm Port", its dialog answered CANCEL; then Update, the file dialog cancelled,
// and the "No Firmware Written" box answered OK (the window ends). Every line is in the
// list while that box shows, so a face outside the program's process reads them all then.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace vorn::updater::testing {

// The unit of the row: a 2C whose page 0 starts with its own jump to the boot loader.
constexpr uint32_t kParityFirstWord = 0x040C00;
inline void PrepareParityUnit(sim::Simulator& unit) { unit.SetWord(0, kParityFirstWord); }

struct ParityOutcome {
  std::vector<std::string> requests;  // the unit's journal, in order
  std::vector<std::string> lines;     // the status list when the box shows
  std::string boxTitle;
  std::string boxText;  // lines broken by "\n"
};

// The events against the controller with a recording window, in a folder, a ports
// folder and a simulated unit of their own (the caller's current folder and ports folder
// are as they were afterwards).
ParityOutcome ParityReference();

}  // namespace vorn::updater::testing
