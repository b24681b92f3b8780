#pragma once
// A simulated unit published in a private ports folder, and the program's side of the
// line opened through the project's own SerialPort, as the panel or the updater would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/temp_ports.h"

namespace vorn::sim::testing {

constexpr int kPort = 7;

inline int64_t MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               t0)
      .count();
}

// Everything that arrives within timeoutMs, stopping early once `want` bytes came.
inline std::string Read(SerialPort& port, size_t want, int timeoutMs = 2000) {
  std::string out;
  const auto t0 = std::chrono::steady_clock::now();
  while (out.size() < want && MsSince(t0) < timeoutMs) {
    if (!port.WaitForInput(20)) continue;
    const int waiting = port.BytesWaiting();
    if (waiting > 0) out += port.ReceiveBytes(waiting);
  }
  return out;
}

// Sends and collects the reply; then listens a little longer so that surplus bytes
// would show up too.
inline std::string Exchange(SerialPort& port, const std::string& bytes, size_t want,
                            int timeoutMs = 2000) {
  port.SendBytes(bytes);
  std::string reply = Read(port, want, timeoutMs);
  reply += Read(port, SIZE_MAX, 150);
  return reply;
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

class SimFixture : public ::testing::Test {
 protected:
  // Starts the unit and opens the port with the profile.
  void Begin(Options options, const LineProfile& profile) {
    sim_ = std::make_unique<Simulator>(std::move(options));
    ASSERT_TRUE(sim_->Start()) << sim_->LastError();
    ASSERT_TRUE(sim_->Publish(ports_.Folder().string(), kPort));
    port_ = std::make_unique<SerialPort>(profile, choice_);
    ASSERT_TRUE(port_->OpenPort());
  }

  // Waits (bounded) until the journal holds n entries; returns the texts.
  std::vector<std::string> JournalOf(size_t n) {
    const auto t0 = std::chrono::steady_clock::now();
    auto texts = sim_->JournalTexts();
    while (texts.size() < n && MsSince(t0) < 2000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      texts = sim_->JournalTexts();
    }
    return texts;
  }

  vorn::testing::TempPorts ports_;
  PortChoice choice_{std::to_string(kPort)};
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<SerialPort> port_;
};

}  // namespace vorn::sim::testing
