#pragma once
// The simulated test set on a pty, published as a port in a private ports folder.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/simulator.h"
#include "tests/support/temp_ports.h"

namespace vorn::panel::testing {

class SimBench {
 public:
  explicit SimBench(int port, sim::Options options = {}) : sim_(std::move(options)) {
    started_ = sim_.Start() && sim_.Publish(ports_.Folder().string(), port);
  }
  bool Started() const { return started_; }
  sim::Simulator& Sim() { return sim_; }
  const vorn::testing::TempPorts& Ports() const { return ports_; }

  // Waits (bounded) until the journal holds n entries; returns the texts.
  std::vector<std::string> JournalAtLeast(size_t n, int timeoutMs = 3000) {
    std::vector<std::string> texts = sim_.JournalTexts();
    for (int waited = 0; texts.size() < n && waited < timeoutMs; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      texts = sim_.JournalTexts();
    }
    return texts;
  }

 private:
  vorn::testing::TempPorts ports_;
  sim::Simulator sim_;
  bool started_ = false;
};

}  // namespace vorn::panel::testing
