#pragma once
// A rough line between a program and a unit: the program opens the slave side of its own
// pseudo-terminal (published as a port), the unit is any device path (the simulated test
// set's). Bytes from the program pass through at once; bytes from the unit reach the
// program in pieces of a fixed size with a pause between pieces, as a UART's FIFO trigger
// or a USB adapter's packets deliver them. The program's line speed is mirrored onto
// the unit's side, so a unit that follows the line rate keeps following it.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace vorn::testing {

class PieceLine {
 public:
  PieceLine(const std::string& unitDevice, size_t pieceBytes, int pieceGapMs);
  ~PieceLine();
  PieceLine(const PieceLine&) = delete;
  PieceLine& operator=(const PieceLine&) = delete;

  bool Ready() const { return master_ >= 0 && unit_ >= 0; }
  // The device the program opens.
  const std::string& SlavePath() const { return slave_; }
  // Bytes to the program as if the unit had sent them, in pieces after what is queued.
  void Inject(const std::string& bytes);
  // Pieces written to the program so far.
  int PiecesWritten() const { return pieces_.load(); }

 private:
  void Run();

  const size_t pieceBytes_;
  const int pieceGapMs_;
  int master_ = -1;
  int slaveKeep_ = -1;
  int unit_ = -1;
  std::string slave_;
  std::mutex mutex_;
  std::string toProgram_;
  std::atomic<int> pieces_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vorn::testing
