#pragma once
// What the benchmark's parts share: a private folder (ports folder and working
// folders), the steady clock in milliseconds, and the CPU time of this process without
// the simulated unit's device thread.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

namespace vorn::bench {

double NowMs();

// A fresh temporary folder; XDG_CONFIG_HOME and XDG_STATE_HOME point at it, so the programs
// see only the ports the simulated units publish in its vorn7q/ports and log their updates in
// it. Removed at the end.
class BenchFolder {
 public:
  BenchFolder();
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Ports() const { return root_ / "vorn7q" / "ports"; }
  // A fresh working folder below the root.
  std::filesystem::path Sub(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

// CPU time of the process, less that of one thread (the simulated unit's device
// thread, whose id becomes known only once it has run): every thread's time is noted
// at the start, so that the device thread's share can be taken out at the end.
class CpuMeter {
 public:
  // Call on the thread to leave out (any time before Stop).
  void NoteExcludedThread();
  void Start();
  // CPU seconds since Start, the excluded thread's aside.
  double Stop();

 private:
  std::atomic<pid_t> excluded_{0};
  double processStart_ = 0;
  std::map<pid_t, double> threadsAtStart_;
};

}  // namespace vorn::bench
