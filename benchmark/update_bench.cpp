#include "benchmark/update_bench.h"

#include <QApplication>
#include <QListWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "sim/simulator.h"
#include "tests/support/hex_writer.h"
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
constexpr uint32_t kBootLoaderTo = 0x1800;

struct BenchFile {
  std::vector<uint8_t> image;   // file bytes 0 .. kBenchImageBytes-1
  std::vector<uint8_t> config;  // 8 words of 4 file bytes
  std::string hex;
};

BenchFile MakeFile() {
  BenchFile f;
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
  f.hex = vorn::testing::HexData(0, f.image, upper);
  f.hex += vorn::testing::HexData(updater::kConfigUpperAddress << 16, f.config, upper);
  f.hex += std::string(updater::kEndRecord) + "\r\n";
  return f;
}

// Every word the update wrote holds the file's; empty when it does.
std::string CompareUnit(const sim::Simulator& unit, const BenchFile& f) {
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

}  // namespace

UpdateFigures RunUpdateBench(const BenchFolder& folder, bool verify) {
  UpdateFigures out;
  const BenchFile file = MakeFile();
  const fs::path work = folder.Sub(verify ? "update-verify" : "update");
  std::ofstream(work / "VORN7QC_V0100.hex", std::ios::binary) << file.hex;

  CpuMeter cpu;
  std::mutex mu;
  std::vector<TimedEntry> journal;
  sim::Options o;
  o.model = sim::Model::TwoC;
  o.deviceId = kBenchDeviceId;
  o.wireSpeed = true;
  o.onJournal = [&](const sim::JournalEntry& e) {
    cpu.NoteExcludedThread();
    std::lock_guard lock(mu);
    journal.push_back({e, NowMs()});
  };
  sim::Simulator unit(o);
  if (!unit.Start() || !unit.Publish(folder.Ports().string(), kUpdaterPort)) {
    out.failure = "the simulated test set did not start: " + unit.LastError();
    return out;
  }

  const fs::path previous = fs::current_path();
  fs::current_path(work);
  {
    FlashWindow window;
    double endedAt = 0;
    window.SetEndHook([&](int) { endedAt = NowMs(); });
    window.SetChoosePort([](SerialPort&, PortChoice&) { return PortDialogEnd::kProgramEnded; });
    if (!window.Initialise()) {
      out.failure = "flash did not open COM" + std::to_string(kUpdaterPort);
    } else {
      window.State().verify = verify;
      window.show();
      QApplication::processEvents();
      {
        std::lock_guard lock(mu);
        journal.clear();
      }
      cpu.Start();
      const double start = NowMs();
      window.RunUpdate();
      const double cpuSeconds = cpu.Stop();
      auto* list = qobject_cast<QListWidget*>(window.Control(updater::kStatusList));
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
  unit.Stop();
  return out;
}

}  // namespace vorn::bench
