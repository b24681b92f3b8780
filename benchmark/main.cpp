// vorn-bench: the suite's speed figures against the simulated test set at the line's
// pace (./bench builds and runs it). One line per figure; the last is the update's
// ratio of wall time to floor, the one before it the same for the Windows build under
// Wine when VORN_BENCH_WINE_FLASH names its flash.exe (with VORN_WINE the loader and
// WINEPREFIX the prefix; ./bench sets all three).
//
//   vorn-bench [--panel-seconds S] [--detail] [--seeds N] [--only cuts] [--seed K]
//
// S (default 60, or VORN_BENCH_PANEL_SECONDS) is how long the panel polls. --detail adds
// the update's stretches per exchange kind, actual against floor. N (default 200) is how
// many seeds the updater's cut-and-recover torture runs; --only cuts prints its lines
// alone; --seed K runs its seed K alone and prints every run's words.

#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "benchmark/bench_support.h"
#include "benchmark/cut_torture.h"
#include "benchmark/panel_bench.h"
#include "benchmark/update_bench.h"
#include "ui/qt/dialog_units.h"

namespace {

using namespace vorn::bench;

constexpr int kRecordRows = 2000;
constexpr int kCutSeeds = 200;
// Seeds run side by side: flash and the simulated unit mostly wait on the line's pauses.
constexpr int kCutJobs = 4;

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// The update's lines: wall, CPU and floor on one line each, and with verification the
// ratio too (the plain update's ratio is the last line of all). False when it failed.
bool PrintUpdate(const char* name, const UpdateFigures& update, bool withRatio, bool detail) {
  bool ok = true;
  if (!update.completed) {
    std::fprintf(stderr, "%s: %s\n", name, update.failure.c_str());
    ok = false;
  } else {
    std::printf("%s wall: %.3f s\n", name, update.wallMs / 1000);
    std::printf("%s cpu: %.3f s (%.1f %% of wall)\n", name, update.cpuMs / 1000,
                100 * update.cpuMs / update.wallMs);
    if (!update.floor.error.empty()) {
      std::fprintf(stderr, "%s floor: %s\n", name, update.floor.error.c_str());
      ok = false;
    } else {
      std::printf("%s floor: %.3f s\n", name, update.floor.ms / 1000);
      if (withRatio) std::printf("%s ratio: %.3f\n", name, update.wallMs / update.floor.ms);
    }
    // A page write at 115200 baud: the header, 1,536 bytes and the acknowledgement with
    // the 100 + 20 ms pauses inside them are 143 ms on the wire; a wait that ended only
    // at the next 100 ms poll would need 230 ms or more.
    for (const ExchangeKind& k : update.floor.kinds) {
      if (k.name != "page write" || k.count == 0) continue;
      std::printf("%s page write, header to the next request: %.1f ms each (goal <= 160 ms)\n",
                  name, k.actualMs / k.count);
    }
    if (detail) {
      for (const ExchangeKind& k : update.floor.kinds) {
        std::printf("  %-20s %3d x %8.1f ms  floor %8.1f ms\n", k.name.c_str(), k.count,
                    k.actualMs / k.count, k.floorMs / k.count);
      }
    }
  }
  std::fflush(stdout);
  return ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vorn-bench [--panel-seconds S] [--detail] [--seeds N] [--only cuts] "
               "[--seed K]\n");
  return 2;
}

// " (seeds 4, 17)" for the seeds a count holds, "" when none.
std::string SeedList(const std::vector<uint32_t>& seeds) {
  if (seeds.empty()) return "";
  std::string text = " (seed";
  text += seeds.size() > 1 ? "s " : " ";
  for (size_t i = 0; i < seeds.size(); ++i) {
    text += (i > 0 ? ", " : "") + std::to_string(seeds[i]);
  }
  return text + ")";
}

// The updater's cut-and-recover torture: the cuts per kind, what the goals count, the runs
// a unit took to recover. False when a seed's bench could not be set up.
bool PrintCutTorture(int seeds) {
  const double start = NowMs();
  const std::vector<CutOutcome> outcomes = CutAndRecoverSeeds(1, seeds, kCutJobs, VORN_BENCH_FLASH);
  const double seconds = (NowMs() - start) / 1000;
  int cuts[kCutKinds] = {}, seedsOf[kCutKinds] = {};
  int completed = 0, keptOn = 0, silentEndings = 0;
  std::map<std::string, int> silentTitles;
  std::vector<uint32_t> falseSuccess, unmended, silent, notRecovered, notSetUp;
  std::vector<double> runs;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const CutOutcome& r = outcomes[i];
    const uint32_t seed = static_cast<uint32_t>(i + 1);
    if (!r.setUpFailure.empty()) {
      std::fprintf(stderr, "cut and recover, seed %u: %s\n", seed, r.setUpFailure.c_str());
      notSetUp.push_back(seed);
      continue;
    }
    cuts[static_cast<int>(r.kind)] += r.cuts;
    ++seedsOf[static_cast<int>(r.kind)];
    if (r.falseSuccess) falseSuccess.push_back(seed);
    if (r.unmended) unmended.push_back(seed);
    if (!r.endingsWithoutNextStep.empty()) silent.push_back(seed);
    for (const std::string& title : r.endingsWithoutNextStep) {
      ++silentEndings;
      ++silentTitles[title];
    }
    if (r.falseSuccess || r.unmended || (!r.completed && !r.keptOn)) {
      std::fprintf(stderr, "cut and recover, seed %u (%s):%s%s%s\n%s\n", seed, CutKindName(r.kind),
                   r.falseSuccess ? " a false success" : "",
                   r.unmended ? " left damaged without the box" : "",
                   !r.completed && !r.keptOn && !r.falseSuccess ? " not recovered" : "",
                   r.story.c_str());
    }
    if (r.completed) {
      ++completed;
      runs.push_back(r.runsAfterLastCut);
    } else if (r.keptOn) {
      ++keptOn;
    } else if (!r.falseSuccess) {
      notRecovered.push_back(seed);
    }
  }
  std::printf("cut and recover: %d seeds, %d at a time (%s %d, %s %d, %s %d)\n", seeds, kCutJobs,
              CutKindName(CutKind::Killed), seedsOf[0], CutKindName(CutKind::AdapterPulled),
              seedsOf[1], CutKindName(CutKind::PowerCycled), seedsOf[2]);
  std::printf("cuts made: %s %d, %s %d, %s %d\n", CutKindName(CutKind::Killed), cuts[0],
              CutKindName(CutKind::AdapterPulled), cuts[1], CutKindName(CutKind::PowerCycled),
              cuts[2]);
  std::printf("false successes: %zu (goal 0)%s\n", falseSuccess.size(),
              SeedList(falseSuccess).c_str());
  std::printf(
      "units left with a damaged start word or configuration without a box that says to keep "
      "them on and how to mend them: %zu (goal 0)%s\n",
      unmended.size(), SeedList(unmended).c_str());
  std::string titles;
  for (const auto& [title, count] : silentTitles) {
    titles += (titles.empty() ? ": " : ", ") + title + " " + std::to_string(count);
  }
  std::printf("endings that name no next step: %d (goal 0)%s%s\n", silentEndings, titles.c_str(),
              SeedList(silent).c_str());
  std::printf(
      "runs to recover, after the last cut: median %.0f, max %.0f (%d completed, %d ended with "
      "the unit kept on, %zu not recovered%s)\n",
      runs.empty() ? 0.0 : Percentile(runs, 50), runs.empty() ? 0.0 : Percentile(runs, 100),
      completed, keptOn, notRecovered.size(), SeedList(notRecovered).c_str());
  std::printf("cut and recover time: %.0f s\n", seconds);
  std::fflush(stdout);
  return notSetUp.empty();
}

// The offscreen platform's notes (no runtime folder, no window manager) are not figures.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  double panelSeconds = 60;
  if (const char* env = std::getenv("VORN_BENCH_PANEL_SECONDS")) panelSeconds = std::atof(env);
  bool detail = false;
  int cutSeeds = kCutSeeds;
  bool onlyCuts = false;
  long storySeed = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--detail") == 0) {
      detail = true;
    } else if (std::strcmp(argv[i], "--panel-seconds") == 0 && i + 1 < argc) {
      panelSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
      cutSeeds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      storySeed = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc &&
               std::strcmp(argv[i + 1], "cuts") == 0) {
      onlyCuts = true;
      ++i;
    } else {
      return Usage();
    }
  }
  if (!(panelSeconds > 0) || cutSeeds < 1) return Usage();
  if (storySeed >= 0) {
    // One seed of the cut-and-recover torture again, with every run's words.
    const CutOutcome r = CutAndRecover(static_cast<uint32_t>(storySeed), VORN_BENCH_FLASH);
    std::printf("seed %ld, %s: %d cuts, %d runs%s%s%s%s%s\n", storySeed, CutKindName(r.kind),
                r.cuts, r.runs, r.completed ? ", completed" : "",
                r.falseSuccess ? ", a false success" : "", r.keptOn ? ", kept on" : "",
                r.unmended ? ", left damaged without the box" : "", r.story.c_str());
    if (!r.setUpFailure.empty()) std::fprintf(stderr, "%s\n", r.setUpFailure.c_str());
    return r.setUpFailure.empty() ? 0 : 1;
  }
  // The windows are real but need no screen.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QuietQtNotes);
  QApplication app(argc, argv);
  vorn::SetUpDialogLook();
  BenchFolder folder;
  int status = 0;

  double load = 0;
  getloadavg(&load, 1);
  std::printf("machine: %ld cores, load average %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), load);
  std::fflush(stdout);
  if (onlyCuts) return PrintCutTorture(cutSeeds) ? 0 : 1;

  const UpdateFigures update = RunUpdateBench(folder, false);
  if (!PrintUpdate("update", update, false, detail)) status = 1;
  // The same update by the Windows build under Wine, right after, on the same machine.
  UpdateFigures wineUpdate;
  const char* wineFlash = std::getenv("VORN_BENCH_WINE_FLASH");
  if (wineFlash != nullptr && wineFlash[0] != '\0') {
    const char* loader = std::getenv("VORN_WINE");
    const char* prefix = std::getenv("WINEPREFIX");
    wineUpdate = RunWineUpdateBench(folder, {loader != nullptr ? loader : "/usr/lib/wine/wine64",
                                             wineFlash, prefix != nullptr ? prefix : ""});
    if (!PrintUpdate("update under Wine", wineUpdate, false, detail)) status = 1;
  }
  if (!PrintUpdate("update with verify", RunUpdateBench(folder, true), true, detail)) status = 1;

  const PanelFigures panel = RunPanelBench(folder, panelSeconds);
  if (!panel.failure.empty()) {
    std::fprintf(stderr, "panel: %s\n", panel.failure.c_str());
    status = 1;
  } else {
    std::printf("panel cpu: %.2f %% of a core over %.0f s of polling\n", 100 * panel.cpuShare,
                panel.seconds);
    std::printf("status line to box: median %.1f ms, p99 %.1f ms (%zu of %d lines shown)\n",
                Percentile(panel.delaysMs, 50), Percentile(panel.delaysMs, 99),
                panel.delaysMs.size(), panel.linesSent);
    std::printf("poll tick late, record on: median %.1f ms, p99 %.1f ms (%zu ticks, %llu rows)\n",
                Percentile(panel.tickLateMs, 50), Percentile(panel.tickLateMs, 99),
                panel.tickLateMs.size(), static_cast<unsigned long long>(panel.recordRows));
  }
  std::string recordFailure;
  const std::vector<double> rowCosts = RunRecordRowBench(folder, kRecordRows, recordFailure);
  if (!recordFailure.empty()) {
    std::fprintf(stderr, "record row: %s\n", recordFailure.c_str());
    status = 1;
  } else {
    std::printf("record row, written and flushed: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                Percentile(rowCosts, 50), Percentile(rowCosts, 99),
                *std::max_element(rowCosts.begin(), rowCosts.end()));
  }
  std::fflush(stdout);

  std::string failure;
  const std::vector<double> backMs = RunReconnectBench(folder, 3, failure);
  if (backMs.empty()) {
    std::fprintf(stderr, "device back: %s\n", failure.c_str());
    status = 1;
  } else {
    std::printf("device back to first status line: median %.0f ms, max %.0f ms (%zu pulls)\n",
                Percentile(backMs, 50), Percentile(backMs, 100), backMs.size());
  }
  std::fflush(stdout);
  failure.clear();

  // The window's answer while it waits for the unit, against the goal: the Qt window's
  // rows, then the Win32 window's under Wine when VORN_BENCH_WINE_VORNCTL names vornctl.exe
  // (and VORN_BENCH_WINE_DRIVER window_driver.exe).
  const auto printAnswers = [&](const char* face, const std::vector<ResponseRow>& rows) {
    for (const ResponseRow& row : rows) {
      if (!row.failure.empty() || row.latencyMs.empty()) {
        std::fprintf(stderr, "%s answers, %s: %s\n", face, row.name.c_str(),
                     row.failure.empty() ? "no probe came back" : row.failure.c_str());
        status = 1;
        continue;
      }
      const double p99 = Percentile(row.latencyMs, 99);
      const double max = Percentile(row.latencyMs, 100);
      std::printf(
          "%s answers, %s: p99 %.0f ms, max %.0f ms (%zu probes; goal p99 <= 100 ms, "
          "max <= 250 ms) %s\n",
          face, row.name.c_str(), p99, max, row.latencyMs.size(),
          p99 <= 100 && max <= 250 ? "OK" : "MISSED");
      std::fflush(stdout);
    }
  };
  printAnswers("window", RunResponsivenessBench(folder));
  const char* wineVornctl = std::getenv("VORN_BENCH_WINE_VORNCTL");
  const char* wineDriver = std::getenv("VORN_BENCH_WINE_DRIVER");
  if (wineVornctl != nullptr && wineVornctl[0] != '\0' && wineDriver != nullptr) {
    const char* loader = std::getenv("VORN_WINE");
    const char* prefix = std::getenv("WINEPREFIX");
    printAnswers("Win32 window",
                 RunWineResponsivenessBench(
                     folder, {loader != nullptr ? loader : "/usr/lib/wine/wine64", wineVornctl,
                              wineDriver, prefix != nullptr ? prefix : ""}));
  }

  const double startMs = RunPanelStartBench(folder, VORN_BENCH_VORNCTL, failure);
  if (startMs < 0) {
    std::fprintf(stderr, "vornctl start: %s\n", failure.c_str());
    status = 1;
  } else {
    std::printf("vornctl start to first \"m?\": %.0f ms\n", startMs);
  }

  if (!PrintCutTorture(cutSeeds)) status = 1;

  if (wineUpdate.completed && wineUpdate.floor.error.empty()) {
    std::printf("update ratio, Windows build under Wine: %.3f\n",
                wineUpdate.wallMs / wineUpdate.floor.ms);
  }
  if (update.completed && update.floor.error.empty()) {
    std::printf("update ratio: %.3f\n", update.wallMs / update.floor.ms);
  }
  return status;
}
