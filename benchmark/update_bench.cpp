/*
 * Times a firmware update against the simulated test set, either by driving the flash window
 * inside this process or by running flash.exe under Wine. Both paths write the same seeded hex
 * file, start a simulator whose journal stamps each exchange on the bench's clock, and run the
 * update. They then take wall time, CPU time and FloorOfUpdate's floor from the journal, and
 * compare the unit's memory with the file. The Wine run reaches the unit through a com4 link in
 * the prefix; the in-process run publishes the unit as port 4 in the bench's ports folder.
 */
#include "benchmark/update_bench.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "sim/hex_writer.h"
#include "sim/simulator.h"
#include "updater/hex_reader.h"
#include "updater/qt/flash_window.h"

namespace vorn::bench {

namespace {

namespace fs = std::filesystem;
using updater::FlashWindow;

constexpr int kUpdaterPort = 4;  // the port flash opens first
// Where the file's program memory stops being the bench's: the boot loader's pages
// (file addresses 0x800 to 0x17FF) and the unit's own first word stay the unit's.
constexpr uint32_t kBootLoaderFrom = 0x800;
// The skipped range is half-open: CompareUnit skips file address a when kBootLoaderFrom <= a <
// kBootLoaderTo.
constexpr uint32_t kBootLoaderTo = 0x1800;

// image and config are the bytes the update should leave in the unit; hex is both regions written
// as hex records plus the end record.
struct BenchFile {
  std::vector<uint8_t> image;   // file bytes 0 .. kBenchImageBytes-1
  std::vector<uint8_t> config;  // 8 words of 4 file bytes
  std::string hex;
};

BenchFile MakeFile() {
  BenchFile f;
  // A fixed seed makes every run write the same file; image and config draw from this one
  // generator in order.
  std::mt19937 random(0x2A000);
  f.image.resize(kBenchImageBytes);
  for (size_t a = 0; a < f.image.size(); ++a) {
    // The fourth byte of each instruction word is not program memory.
    f.image[a] = a % 4 == 3 ? 0 : static_cast<uint8_t>(random());
  }
  f.config.resize(32);
  for (size_t a = 0; a < f.config.size(); ++a) {
    f.config[a] = a % 4 == 3 ? 0 : static_cast<uint8_t>(random());
  }
  uint32_t upper = 0;
  f.hex = vorn::sim::HexData(0, f.image, upper);
  // The configuration words go at kConfigUpperAddress shifted into the upper half of the file
  // address, after the program image.
  f.hex += vorn::sim::HexData(updater::kConfigUpperAddress << 16, f.config, upper);
  f.hex += std::string(updater::kEndRecord) + "\r\n";
  return f;
}

// Every word the update wrote holds the file's; empty when it does.
std::string CompareUnit(const sim::Simulator& unit, const BenchFile& f) {
  // Address 0 is skipped because the unit's first word stays the unit's. The program address is
  // the file address halved, and a word is its first three file bytes, low first: bytes 12 34 56
  // at file address 0x20 give 0x563412 at program address 0x10.
  for (uint32_t a = 4; a < kBenchImageBytes; a += 4) {
    if (a >= kBootLoaderFrom && a < kBootLoaderTo) continue;
    const uint32_t expected = f.image[a] | f.image[a + 1] << 8 | f.image[a + 2] << 16;
    if (unit.Word(a / 2) != expected) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "program address %06X holds %06X, the file %06X", a / 2,
                    unit.Word(a / 2), expected);
      return buf;
    }
  }
  // Eight groups of three bytes, matched against the file's eight configuration words of four
  // bytes each.
  const std::array<uint8_t, 24> groups = unit.ConfigGroups();
  for (int g = 0; g < 8; ++g) {
    // Upper, low, high, as the boot loader takes them.
    if (groups[3 * g] != f.config[4 * g + 2] || groups[3 * g + 1] != f.config[4 * g] ||
        groups[3 * g + 2] != f.config[4 * g + 1]) {
      return "configuration group " + std::to_string(g) + " differs";
    }
  }
  return "";
}

// The simulated unit as both runs meet it, its journal stamped on the bench's clock.
sim::Options UnitOptions(std::mutex& mu, std::vector<TimedEntry>& journal, CpuMeter* cpu) {
  sim::Options o;
  o.model = sim::Model::TwoC;
  o.deviceId = kBenchDeviceId;
  o.wireSpeed = true;
  // mu and journal are captured by reference, so both must outlive the simulator; each entry is
  // stamped when the callback runs.
  o.onJournal = [&mu, &journal, cpu](const sim::JournalEntry& e) {
    if (cpu != nullptr) cpu->NoteExcludedThread();
    std::lock_guard lock(mu);
    journal.push_back({e, NowMs()});
  };
  return o;
}

}  // namespace

UpdateFigures RunWineUpdateBench(const BenchFolder& folder, const WineFlash& wine) {
  UpdateFigures out;
  const BenchFile file = MakeFile();
  const fs::path work = folder.Sub("update-wine");
  std::ofstream(work / "VORN7QC_V0100.hex", std::ios::binary) << file.hex;

  std::mutex mu;
  std::vector<TimedEntry> journal;
  sim::Simulator unit(UnitOptions(mu, journal, nullptr));
  if (!unit.Start()) {
    out.failure = "the simulated test set did not start: " + unit.LastError();
    return out;
  }
  // Wine's COM4 is the unit's pseudo-terminal for this run.
  const fs::path com4 = fs::path(wine.prefix) / "dosdevices" / "com4";
  // A failed remove is ignored because no earlier link may exist; only a failed link ends the run.
  std::error_code ec;
  fs::remove(com4, ec);
  fs::create_symlink(unit.DevicePath(), com4, ec);
  if (ec) {
    out.failure = "cannot link " + com4.string() + ": " + ec.message();
    return out;
  }

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    out.failure = "no pipe";
    return out;
  }
  const pid_t child = fork();
  // The child sends stdout and stderr into the pipe, reads stdin from /dev/null, and exits with
  // 127 when chdir or exec fails.
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    if (chdir(work.c_str()) != 0) _exit(127);
    setenv("WINEPREFIX", wine.prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    execl(wine.wine.c_str(), wine.wine.c_str(), wine.flashExe.c_str(), "--port", "4", "--file",
          "VORN7QC_V0100.hex", "--no-verify", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    out.failure = "cannot start " + wine.wine;
    return out;
  }
  // Each line as it comes, stamped; the end is the final status line. The services Wine
  // starts keep the pipe open after flash.exe has ended, so the child's end, not the
  // pipe's, ends the reading.
  std::string pending, output, last;
  double endedAt = 0;
  char buffer[4096];
  int status = 0;
  rusage usage{};
  bool exited = false;
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // While the child runs, poll waits up to 100 ms. Once it has exited, the timeout is 0, so
    // buffered output is drained and the first empty poll ends the loop.
    const bool readable = poll(&p, 1, exited ? 0 : 100) > 0 && (p.revents & POLLIN) != 0;
    const ssize_t n = readable ? read(pipeFds[0], buffer, sizeof buffer) : 0;
    if (n > 0) {
      const double now = NowMs();
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        output += line + "\n";
        last = line;
        // Only the first completion line counts, stamped when its chunk was read.
        if (line == "Programming Completed" && endedAt == 0) endedAt = now;
      }
      continue;
    }
    if (exited) break;
    // wait4 also fills usage with the child's resource use, which gives cpuMs below.
    exited = wait4(child, &status, WNOHANG, &usage) == child;
  }
  close(pipeFds[0]);
  unit.Stop();
  fs::remove(com4, ec);
  // com4 is left linked to a path that does not exist rather than removed.
  fs::create_symlink("/nonexistent/vorn7q-com4", com4, ec);

  // An exit by signal, a nonzero exit, or no completion line all fail, and the full output is kept
  // for the report.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || endedAt == 0) {
    out.failure = "flash.exe under Wine ended with status " + std::to_string(status) + " and \"" +
                  last + "\"; its output:\n" + output;
    return out;
  }
  std::lock_guard lock(mu);
  if (journal.empty()) {
    out.failure = "the unit saw no exchange";
    return out;
  }
  // The stretch before the first exchange at its floor: Wine's start is not the update's.
  const double firstAt = journal.front().atMs;
  // The update's start is set back from the first exchange by the floor of the first kind. With
  // the first exchange at 5000 ms and a 40 ms floor, start is 4960 ms.
  const double startFloor = FloorOfUpdate(journal, firstAt, endedAt).kinds.front().floorMs;
  const double start = firstAt - startFloor;
  out.wallMs = endedAt - start;
  // User plus system time: 1 s user, 0 s system and 250000 µs in all gives 1000 + 250 = 1250 ms.
  out.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  out.floor = FloorOfUpdate(journal, start, endedAt);
  out.failure = CompareUnit(unit, file);
  out.completed = out.failure.empty();
  return out;
}

UpdateFigures RunUpdateBench(const BenchFolder& folder, bool verify) {
  UpdateFigures out;
  const BenchFile file = MakeFile();
  const fs::path work = folder.Sub(verify ? "update-verify" : "update");
  std::ofstream(work / "VORN7QC_V0100.hex", std::ios::binary) << file.hex;

  CpuMeter cpu;
  std::mutex mu;
  std::vector<TimedEntry> journal;
  sim::Simulator unit(UnitOptions(mu, journal, &cpu));
  if (!unit.Start() || !unit.Publish(folder.Ports().string(), kUpdaterPort)) {
    out.failure = "the simulated test set did not start: " + unit.LastError();
    return out;
  }

  const fs::path previous = fs::current_path();
  // The window runs in the work folder, where the hex file was written; the previous directory is
  // restored after the window is destroyed.
  fs::current_path(work);
  {
    FlashWindow window;
    double endedAt = 0;
    window.SetEndHook([&](int) { endedAt = NowMs(); });
    // Any port dialog answers at once as though the program ended, so nothing waits for a user.
    window.SetChoosePort([](SerialPort&, PortChoice&) { return PortDialogEnd::kProgramEnded; });
    if (!window.Initialise()) {
      out.failure = "flash did not open COM" + std::to_string(kUpdaterPort);
    } else {
      window.Controller().State().verify = verify;
      window.show();
      QApplication::processEvents();
      {
        std::lock_guard lock(mu);
        // Cleared so that exchanges from opening the port in Initialise fall outside the measured
        // span.
        journal.clear();
      }
      cpu.Start();
      const double start = NowMs();
      // The figures are read straight after this call, so the update must run to its end inside
      // it.
      window.Controller().UpdatePressed();
      const double cpuSeconds = cpu.Stop();
      auto* list = qobject_cast<QListWidget*>(window.Control(updater::kStatusList));
      // The status list's last line must be the completion line; a missing list or an empty one
      // gives an empty string and fails.
      const std::string last = list != nullptr && list->count() > 0
                                   ? list->item(list->count() - 1)->text().toStdString()
                                   : "";
      if (endedAt == 0 || last != "Programming Completed") {
        out.failure = "the update ended with \"" + last + "\"";
      } else {
        out.wallMs = endedAt - start;
        out.cpuMs = cpuSeconds * 1000;
        std::lock_guard lock(mu);
        out.floor = FloorOfUpdate(journal, start, endedAt);
        out.failure = CompareUnit(unit, file);
        out.completed = out.failure.empty();
      }
    }
  }
  fs::current_path(previous);
  // The unit stops only after the window, and with it the port, has been destroyed at the end of
  // the block above.
  unit.Stop();
  return out;
}

}  // namespace vorn::bench
