#pragma once
// The floor of an update: how long the run that the simulated unit's journal shows
// would take if the updater itself took no time at all. Each exchange lasts the later
// of its last byte on the wire and the end of the updater's fixed pauses for it. A reply
// wait that no reply ends lasts its whole allowance (500 ms), and the application-mode
// identify wait keeps its 100 ms polls: both are the updater's prescribed behaviour.

#include <string>
#include <vector>

#include "sim/simulator.h"

namespace vorn::bench {

// The run cut at the journal's entries (each stamped when a request's last byte has
// reached the unit): a kind's stretches run from its entries to the next entries.
struct ExchangeKind {
  std::string name;  // "page write", "page read", ...
  int count = 0;
  double floorMs = 0;   // the floor of those stretches
  double actualMs = 0;  // their length in the run
};

struct UpdateFloor {
  double ms = 0;
  // In the order first seen; "start" holds the pause before the first exchange.
  std::vector<ExchangeKind> kinds;
  std::string error;  // a journal entry the floor does not know; ms is then incomplete
};

// One exchange seen by the journal: the unit's entry and when it was recorded, in ms
// on any clock that also gives startMs and endMs (the Update press and the end).
struct TimedEntry {
  sim::JournalEntry entry;
  double atMs;
};

// The floor of the exchanges in `journal`, in order, the first starting at the Update
// press (startMs); the last stretch ends at endMs.
UpdateFloor FloorOfUpdate(const std::vector<TimedEntry>& journal, double startMs, double endMs);

}  // namespace vorn::bench
