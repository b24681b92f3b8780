#pragma once
// What the simulated test set received, read behind a fence: the bench sends "s" (no
// reply, no effect on the unit's settings) and waits for it; the line keeps order, so
// everything sent before the fence is in the journal by then.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "panel/command_set.h"
#include "sim/simulator.h"

namespace vorn::panel::testing {

inline std::vector<std::string> ReceivedSinceLast(sim::Simulator& unit, CommandSet& commands) {
  commands.SendCommand("s");
  std::vector<std::string> texts = unit.JournalTexts();
  for (int waited = 0; (texts.empty() || texts.back() != "s") && waited < 3000; waited += 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    texts = unit.JournalTexts();
  }
  unit.ClearJournal();
  if (texts.empty() || texts.back() != "s") {
    ADD_FAILURE() << "the fence never arrived";
    return texts;
  }
  texts.pop_back();
  return texts;
}

}  // namespace vorn::panel::testing
