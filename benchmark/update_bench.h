#pragma once
// Figures (a) and (b): a full update through the updater's own window (offscreen)
// against the simulated test set at the line's pace, without and with verification.

#include <string>

#include "benchmark/bench_support.h"
#include "benchmark/floor.h"

namespace vorn::bench {

struct UpdateFigures {
  bool completed = false;  // "Programming Completed" and the unit holds the file
  std::string failure;     // why not
  double wallMs = 0;       // Update press to "Programming Completed"
  double cpuMs = 0;        // the updater's CPU time in that span
  UpdateFloor floor;
};

// Bytes of the image the bench writes: program memory up to file address 0x2A000.
constexpr uint32_t kBenchImageBytes = 0x2A000;
// The unit's processor: a PIC24HJ256GP210.
constexpr int kBenchDeviceId = 0x0073;

// `verify`: every written page read back and compared before the configuration.
UpdateFigures RunUpdateBench(const BenchFolder& folder, bool verify);

// The Windows build of flash under Wine, from its command line, without verification:
// the same unit and file through Wine's COM4. Wine's own start is no part of the update,
// so the run is timed from its first exchange, the stretch before that counted at its
// floor; it ends when "Programming Completed" comes out. cpuMs is the whole Wine
// process's.
struct WineFlash {
  std::string wine;      // the loader, /usr/lib/wine/wine64
  std::string flashExe;  // build-win/updater/flash.exe
  std::string prefix;    // WINEPREFIX; its dosdevices/com4 is linked to the unit
};
UpdateFigures RunWineUpdateBench(const BenchFolder& folder, const WineFlash& wine);

}  // namespace vorn::bench
