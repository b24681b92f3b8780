/*
 * Supplies the benchmark's millisecond clock, a temporary folder that the XDG configuration and
 * state variables point at, and a CPU meter. CpuMeter::Start records every thread's scheduler run
 * time from /proc and the process CPU clock; Stop takes the process difference and subtracts the
 * excluded thread's growth, so NoteExcludedThread must run before Stop.
 */
#include "benchmark/bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace vorn::bench {

namespace fs = std::filesystem;

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

BenchFolder::BenchFolder() {
  std::string tmpl = (fs::temp_directory_path() / "vorn7q-bench-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so tmpl then holds the created folder's name.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary folder");
  root_ = tmpl;
  setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  setenv("XDG_STATE_HOME", root_.c_str(), 1);
}

BenchFolder::~BenchFolder() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path BenchFolder::Sub(const std::string& name) const {
  const fs::path p = root_ / name;
  fs::create_directories(p);
  return p;
}

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Run time of one thread of this process in seconds (the scheduler's count, in ns);
// -1 when it has ended.
double ThreadCpuSeconds(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns / 1e9;
}

}  // namespace

void CpuMeter::NoteExcludedThread() { excluded_ = gettid(); }

void CpuMeter::Start() {
  threadsAtStart_.clear();
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    threadsAtStart_[tid] = ThreadCpuSeconds(tid);
  }
  processStart_ = ProcessCpuSeconds();
}

double CpuMeter::Stop() {
  double cpu = ProcessCpuSeconds() - processStart_;
  if (const pid_t tid = excluded_.load(); tid != 0) {
    const double now = ThreadCpuSeconds(tid);
    const auto it = threadsAtStart_.find(tid);
    // A thread absent or unreadable at Start counts from zero, so its whole run time is taken out;
    // if it has ended, nothing is subtracted.
    if (now >= 0) cpu -= now - (it != threadsAtStart_.end() && it->second >= 0 ? it->second : 0);
  }
  return cpu;
}

}  // namespace vorn::bench
