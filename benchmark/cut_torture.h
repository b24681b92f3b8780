#pragma once
// The updater's cut-and-recover torture: a technician's bench through a run of cuts at
// random moments of an update, each followed by `flash` again as the last run's words say,
// until "Programming Completed" or a box that says to keep the unit switched on. The
// updater's command-line test runs it for a few fixed seeds and asserts on each outcome;
// ./bench runs it for many seeds and prints the counts against their goals.
//
// Each seed is a bench of its own (a simulated VORN7Q_2C published as COM4 in a private
// ports folder, its own update log, a working folder with the seed's firmware file), so
// seeds may run side by side on several threads.

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::bench {

// Appends what a child's pipe or terminal brings within timeoutMs of each read (at least
// what is there now), until end of file.
void ReadAvailable(int fd, std::string& into, int timeoutMs);

// How an update is cut, chosen per seed (KindOfSeed).
enum class CutKind {
  Killed,         // flash killed (a PC that crashes): the unit sees its bytes stop
  AdapterPulled,  // the USB adapter pulled; back by itself a while later, or plugged in
                  // by the technician before the next run
  PowerCycled,    // the unit switched off and on while flash goes on
};
constexpr int kCutKinds = 3;
const char* CutKindName(CutKind kind);  // "flash killed", "adapter pulled", "power cycled"
CutKind KindOfSeed(uint32_t seed);      // the three in turn, so any three seeds in a row hold each

// How one seed's bench ended.
struct CutOutcome {
  CutKind kind = CutKind::Killed;
  int cuts = 0;               // cuts made while flash ran
  int runs = 0;               // runs of flash, the cut ones included
  int runsAfterLastCut = 0;   // the runs after the last cut run (all runs when none was cut)
  bool completed = false;     // "Programming Completed" (or exit 0) with the file word for word
  bool falseSuccess = false;  // "Programming Completed" or exit 0 with memory other than the file
  bool keptOn = false;        // ended with a box that says to keep the unit switched on
  // Left, after some run's ending or at the last, with a start word that is not a jump or
  // a configuration group that is neither the unit's own nor the file's, without a box
  // that says to keep the unit on and how to mend it.
  bool unmended = false;
  // The box title (or last line) of each run that ended unfinished naming nothing to do
  // next.
  std::vector<std::string> endingsWithoutNextStep;
  std::string setUpFailure;  // the bench itself could not be set up ("" when it was)
  std::string story;         // each run's words, for a failure's message
};

// One seed's bench, run with the flash program at `flashProgram`.
CutOutcome CutAndRecover(uint32_t seed, const std::string& flashProgram);

// Seeds first .. first+count-1, `jobs` at a time; the outcomes in seed order.
std::vector<CutOutcome> CutAndRecoverSeeds(uint32_t first, int count, int jobs,
                                           const std::string& flashProgram);

}  // namespace vorn::bench
