#include "benchmark/cut_torture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "sim/hex_writer.h"
#include "sim/simulator.h"
#include "updater/hex_reader.h"
#include "updater/updater.h"

extern char** environ;

namespace vorn::bench {

void ReadAvailable(int fd, std::string& into, int timeoutMs) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPort = 4;                           // the port flash opens first
constexpr uint32_t kImageBytes = 0x3000;           // pages 0, 0xC00, 0x1000, 0x1400, 0x1800
constexpr uint32_t kUnitsOwnFirstWord = 0x040C00;  // a jump to the unit's boot loader
constexpr uint32_t kBootLoaderMarker = 0x123456;   // at 0x400, never written
// The boot loader's pages (file addresses 0x800 to 0x17FF) stay the unit's.
constexpr uint32_t kBootLoaderFrom = 0x800;
constexpr uint32_t kBootLoaderTo = 0x1800;
// A moment anywhere from the first probe to the reset: five pages, their read-back and
// the configuration's eight groups are about 30 requests.
constexpr int kLastCutRequest = 30;
constexpr int kMaxCutDelayMs = 120;
// The adapter back by itself this long after it was pulled (at random in between).
constexpr int kBackAfterMinMs = 200;
constexpr int kBackAfterMaxMs = 2500;
// Runs after the cuts before the bench counts the unit as not recovered.
constexpr int kRunsAfterCuts = 6;
constexpr auto kRunLimit = std::chrono::seconds(120);

bool Says(const std::string& said, std::string_view text) {
  return said.find(text) != std::string::npos;
}

// A step the technician can take: each ending of an unfinished update should name one.
bool NamesNextStep(const std::string& said) {
  for (std::string_view step :
       {"off and on", "Update again", "update again", "flash again", "--start-word", "--code",
        "--yes", "plugged in", "choose a firmware file", "Write it?"}) {
    if (Says(said, step)) return true;
  }
  return false;
}

// A box that says to keep the unit switched on, and how it is mended meanwhile.
bool SaysKeepOnAndHowToMend(const std::string& said) {
  if (!Says(said, updater::kKeepSwitchedOn)) return false;
  for (std::string_view mend : {"--start-word", "Update again", "flash again", "Write it?"}) {
    if (Says(said, mend)) return true;
  }
  return false;
}

// A mend that is simply another run, as the technician does next with the unit kept on.
bool SaysRunAgain(const std::string& said) {
  return Says(said, "Update again") || Says(said, "flash again");
}

// The box's title of the run's last line ("Connection Lost: ..."), or the line itself.
std::string EndingTitle(const std::string& said) {
  const size_t end = said.find_last_not_of("\r\n");
  if (end == std::string::npos) return "(nothing said)";
  const size_t start = said.find_last_of('\n', end);
  const std::string line = said.substr(start == std::string::npos ? 0 : start + 1,
                                       end - (start == std::string::npos ? 0 : start + 1) + 1);
  const size_t colon = line.find(": ");
  return colon == std::string::npos ? line : line.substr(0, colon);
}

// ---- flash as a child process ------------------------------------------------------

struct Ended {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string said;  // standard output, then standard error
};

// flash started in `folder` with `env`, its standard input /dev/null and its two output
// streams collected.
class FlashRun {
 public:
  FlashRun(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
           const std::vector<std::string>& env) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const std::string dir = folder.string();
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Only what may be called between fork and exec in a threaded process.
      const int null = open("/dev/null", O_RDONLY);
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(null, 0);
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
  }
  ~FlashRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }
  FlashRun(const FlashRun&) = delete;
  FlashRun& operator=(const FlashRun&) = delete;

  pid_t Pid() const { return pid_; }

  // Collects the output until the program ends (killed after kRunLimit).
  Ended Wait() {
    Ended e;
    if (pid_ <= 0) {
      e.said = "flash did not start";
      return e;
    }
    std::string out, err;
    const auto deadline = Clock::now() + kRunLimit;
    int status = 0;
    for (;;) {
      ReadAvailable(out_, out, 0);
      ReadAvailable(err_, err, 0);
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    reaped_ = true;
    ReadAvailable(out_, out, 200);
    ReadAvailable(err_, err, 200);
    e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    e.said = out + err;
    return e;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_ = -1, err_ = -1;
};

// ---- The seed's bench --------------------------------------------------------------

struct SeedFile {
  std::vector<uint8_t> image;   // file addresses 0 .. kImageBytes-1
  std::vector<uint8_t> config;  // 8 words of 4 file bytes
  std::string hex;
};

SeedFile MakeFile(uint32_t seed) {
  SeedFile f;
  std::mt19937 random(100 + seed);
  f.image.resize(kImageBytes);
  for (auto& b : f.image) b = static_cast<uint8_t>(random());
  f.config.resize(updater::kConfigGroups * 4);
  // Configuration words are a byte or two wide: the upper byte, which the boot loader takes
  // first, is 0 (0x01 there would flag the group "leave alone").
  for (size_t a = 0; a < f.config.size(); ++a) {
    f.config[a] = a % 4 >= 2 ? 0 : static_cast<uint8_t>(random());
  }
  uint32_t upper = 0;
  f.hex = sim::HexData(0, f.image, upper);
  f.hex += sim::HexData(updater::kConfigUpperAddress << 16, f.config, upper);
  f.hex += std::string(updater::kEndRecord) + "\r\n";
  return f;
}

// A private folder: the ports folder flash looks in, its update log, the working folder
// with the firmware file. Removed at the end.
class SeedFolder {
 public:
  SeedFolder() {
    std::string pattern = (fs::temp_directory_path() / "vorn-cuts-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~SeedFolder() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  SeedFolder(const SeedFolder&) = delete;
  SeedFolder& operator=(const SeedFolder&) = delete;
  bool Made() const { return !root_.empty(); }
  fs::path Ports() const { return root_ / "vorn7q" / "ports"; }
  fs::path Work() const { return root_ / "work"; }
  // This process's environment without a display, with the folder's configuration and
  // state folders.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view var = *e;
      bool keep = true;
      for (std::string_view dropped : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                       "XDG_CONFIG_HOME=", "XDG_STATE_HOME="}) {
        keep = keep && !var.starts_with(dropped);
      }
      if (keep) env.emplace_back(var);
    }
    env.push_back("XDG_CONFIG_HOME=" + root_.string());
    env.push_back("XDG_STATE_HOME=" + (root_ / "state").string());
    return env;
  }

 private:
  fs::path root_;
};

struct SeedBench {
  explicit SeedBench(uint32_t seed) : file(MakeFile(seed)) {
    sim::Options o;
    o.model = sim::Model::TwoC;
    o.onJournal = [this](const sim::JournalEntry&) { ++requests; };
    unit = std::make_unique<sim::Simulator>(o);
  }
  std::string SetUp() {
    if (!folder.Made()) return "no temporary folder";
    std::error_code ec;
    fs::create_directories(folder.Ports(), ec);
    fs::create_directories(folder.Work(), ec);
    std::ofstream(folder.Work() / "VORN7QC_V0200.hex") << file.hex;
    if (!unit->Start()) return "the simulator did not start: " + unit->LastError();
    if (!unit->Publish(folder.Ports().string(), kPort)) {
      return "the simulator's COM4 was not published: " + unit->LastError();
    }
    unit->SetWord(0, kUnitsOwnFirstWord);
    unit->SetWord(0x400, kBootLoaderMarker);
    before = unit->ConfigGroups();
    return "";
  }

  std::array<uint8_t, 3> FileGroup(int g) const {
    // Upper, low, high, as the boot loader takes them.
    return {file.config[4 * g + 2], file.config[4 * g], file.config[4 * g + 1]};
  }
  std::array<uint8_t, 3> UnitGroup(const std::array<uint8_t, 24>& groups, int g) const {
    return {groups[3 * g], groups[3 * g + 1], groups[3 * g + 2]};
  }

  // The unit holds the file word for word (its own first word and boot loader aside),
  // and the file's configuration.
  bool Holds() const {
    if (unit->Word(0) != kUnitsOwnFirstWord || unit->Word(0x400) != kBootLoaderMarker) {
      return false;
    }
    for (uint32_t a = 4; a + 2 < file.image.size(); a += 4) {
      if (a >= kBootLoaderFrom && a < kBootLoaderTo) continue;
      const uint32_t expected = file.image[a] | file.image[a + 1] << 8 | file.image[a + 2] << 16;
      if (unit->Word(a / 2) != expected) return false;
    }
    const auto groups = unit->ConfigGroups();
    for (int g = 0; g < updater::kConfigGroups; ++g) {
      if (UnitGroup(groups, g) != FileGroup(g)) return false;
    }
    return true;
  }

  // A unit that would not start its boot loader at the next power-up, or with a
  // configuration group that is neither its own nor the file's (a held write completed
  // by other bytes).
  bool Damaged() const {
    if ((unit->Word(0) >> 16) != updater::kGotoOpcode) return true;
    const auto groups = unit->ConfigGroups();
    for (int g = 0; g < updater::kConfigGroups; ++g) {
      const auto group = UnitGroup(groups, g);
      if (group != UnitGroup(before, g) && group != FileGroup(g)) return true;
    }
    return false;
  }

  SeedFile file;
  SeedFolder folder;
  std::atomic<int> requests{0};
  std::unique_ptr<sim::Simulator> unit;
  std::array<uint8_t, 24> before{};
};

// The adapter back by itself a while after it was pulled, unless the technician plugs it
// in first.
class AdapterBack {
 public:
  ~AdapterBack() { Now(); }
  void At(sim::Simulator& unit, Clock::time_point when) {
    Now();
    cancel_ = false;
    thread_ = std::thread([this, &unit, when] {
      while (!cancel_ && Clock::now() < when) std::this_thread::sleep_for(milliseconds(5));
      unit.PutAdapterBack();
    });
  }
  // Put back at once (nothing when it is back already).
  void Now() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace

const char* CutKindName(CutKind kind) {
  switch (kind) {
    case CutKind::Killed:
      return "flash killed";
    case CutKind::AdapterPulled:
      return "adapter pulled";
    case CutKind::PowerCycled:
      return "power cycled";
  }
  return "";
}

CutKind KindOfSeed(uint32_t seed) { return static_cast<CutKind>(seed % kCutKinds); }

CutOutcome CutAndRecover(uint32_t seed, const std::string& flashProgram) {
  std::mt19937 random(seed);
  CutOutcome r;
  r.kind = KindOfSeed(seed);
  SeedBench b(seed);
  r.setUpFailure = b.SetUp();
  if (!r.setUpFailure.empty()) return r;
  const std::vector<std::string> env = b.folder.Environment();
  const std::vector<std::string> args = {"--port", std::to_string(kPort), "--code", "WAXEN"};

  const int cuts = 1 + static_cast<int>(random() % 2);
  // The adapter: plugged in by the technician before the next run, or back by itself a
  // while after the pull (the next run may then find no port).
  const bool pluggedBeforeNextRun = random() % 2 == 0;
  AdapterBack adapterBack;
  bool switchNext = false;
  for (int run = 0; run < cuts + kRunsAfterCuts; ++run) {
    if (switchNext) b.unit->SwitchOffAndOn();
    switchNext = false;
    const bool cut = run < cuts;
    const int atRequest = 1 + static_cast<int>(random() % kLastCutRequest);
    const int afterMs = static_cast<int>(random() % kMaxCutDelayMs);
    const int backAfterMs =
        kBackAfterMinMs + static_cast<int>(random() % (kBackAfterMaxMs - kBackAfterMinMs));
    b.requests = 0;
    FlashRun f(flashProgram, args, b.folder.Work(), env);
    std::atomic<bool> ended{false};
    std::atomic<bool> cutMade{false};
    std::thread cutter;
    if (cut) {
      cutter = std::thread([&] {
        while (!ended && b.requests < atRequest) std::this_thread::sleep_for(milliseconds(2));
        std::this_thread::sleep_for(milliseconds(afterMs));
        if (ended) return;
        switch (r.kind) {
          case CutKind::Killed:
            kill(f.Pid(), SIGKILL);
            break;
          case CutKind::AdapterPulled:
            if (b.unit->Unplugged()) return;
            b.unit->PullAdapter();
            if (!pluggedBeforeNextRun) {
              adapterBack.At(*b.unit, Clock::now() + milliseconds(backAfterMs));
            }
            break;
          case CutKind::PowerCycled:
            b.unit->SwitchOffAndOn();
            break;
        }
        cutMade = true;
      });
    }
    const Ended o = f.Wait();
    ended = true;
    if (cutter.joinable()) cutter.join();
    ++r.runs;
    // A kill that came after flash had ended cut nothing.
    const bool cutThisRun = r.kind == CutKind::Killed ? o.signal == SIGKILL : cutMade.load();
    r.story += "\n--- run " + std::to_string(run + 1) +
               (cutThisRun ? std::string(" (") + CutKindName(r.kind) + ")" : "") + ", exit " +
               std::to_string(o.exitCode) + "\n" + o.said;
    if (cutThisRun) {
      ++r.cuts;
      r.runsAfterLastCut = 0;
    } else {
      ++r.runsAfterLastCut;
    }
    if (o.signal == SIGKILL) continue;  // no ending to read

    if (o.exitCode == 0 || Says(o.said, "Programming Completed")) {
      r.falseSuccess = !b.Holds();
      r.completed = !r.falseSuccess;
      return r;
    }
    if (!NamesNextStep(o.said)) r.endingsWithoutNextStep.push_back(EndingTitle(o.said));
    const bool keepOn = Says(o.said, updater::kKeepSwitchedOn);
    if (keepOn) {
      r.unmended = r.unmended || (b.Damaged() && !SaysKeepOnAndHowToMend(o.said));
      // A mend other than another run (a start word) ends the bench with the unit kept on.
      if (!SaysRunAgain(o.said)) {
        r.keptOn = true;
        return r;
      }
    } else if (b.Damaged()) {
      // Left damaged by a run that does not say to keep the unit on: counted, and the
      // technician goes on as the words say.
      r.unmended = true;
    }
    // The next step the run named: a power cycle (never when told to keep the unit on), the
    // adapter plugged in, or simply flash again (the code is given for a unit found in its
    // boot loader).
    switchNext = !keepOn && Says(o.said, "off and on");
    if (b.unit->Unplugged() &&
        (pluggedBeforeNextRun || Says(o.said, "plugged in") || Says(o.said, "Check the adapter"))) {
      adapterBack.Now();
      b.unit->PutAdapterBack();
    }
  }
  r.unmended = r.unmended || b.Damaged();
  return r;
}

std::vector<CutOutcome> CutAndRecoverSeeds(uint32_t first, int count, int jobs,
                                           const std::string& flashProgram) {
  std::vector<CutOutcome> outcomes(static_cast<size_t>(std::max(count, 0)));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < std::max(jobs, 1); ++j) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        outcomes[static_cast<size_t>(i)] =
            CutAndRecover(first + static_cast<uint32_t>(i), flashProgram);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  return outcomes;
}

}  // namespace vorn::bench
