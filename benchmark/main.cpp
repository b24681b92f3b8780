// vorn-bench: the suite's speed figures against the simulated test set at the line's
// pace (./bench builds and runs it). One line per figure; the last is the update's
// ratio of wall time to floor, the one before it the same for the Windows build under
// Wine when VORN_BENCH_WINE_FLASH names its flash.exe (with VORN_WINE the loader and
// WINEPREFIX the prefix; ./bench sets all three).
//
//   vorn-bench [--panel-seconds S] [--detail]
//
// S (default 60, or VORN_BENCH_PANEL_SECONDS) is how long the panel polls. --detail adds
// the update's stretches per exchange kind, actual against floor.

#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchmark/bench_support.h"
#include "benchmark/panel_bench.h"
#include "benchmark/update_bench.h"
#include "ui/qt/dialog_units.h"

namespace {

using namespace vorn::bench;

constexpr int kRecordRows = 2000;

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
  std::fprintf(stderr, "usage: vorn-bench [--panel-seconds S] [--detail]\n");
  return 2;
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
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--detail") == 0) {
      detail = true;
    } else if (std::strcmp(argv[i], "--panel-seconds") == 0 && i + 1 < argc) {
      panelSeconds = std::atof(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (!(panelSeconds > 0)) return Usage();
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

  // The window's answer while it waits for the unit, against the goal.
  for (const ResponseRow& row : RunResponsivenessBench(folder)) {
    if (!row.failure.empty() || row.latencyMs.empty()) {
      std::fprintf(stderr, "window answers, %s: %s\n", row.name.c_str(),
                   row.failure.empty() ? "no probe came back" : row.failure.c_str());
      status = 1;
      continue;
    }
    std::printf(
        "window answers, %s: p99 %.0f ms, max %.0f ms (%zu probes; goal p99 <= 100 ms, "
        "max <= 250 ms)\n",
        row.name.c_str(), Percentile(row.latencyMs, 99), Percentile(row.latencyMs, 100),
        row.latencyMs.size());
    std::fflush(stdout);
  }

  const double startMs = RunPanelStartBench(folder, VORN_BENCH_VORNCTL, failure);
  if (startMs < 0) {
    std::fprintf(stderr, "vornctl start: %s\n", failure.c_str());
    status = 1;
  } else {
    std::printf("vornctl start to first \"m?\": %.0f ms\n", startMs);
  }

  if (wineUpdate.completed && wineUpdate.floor.error.empty()) {
    std::printf("update ratio, Windows build under Wine: %.3f\n",
                wineUpdate.wallMs / wineUpdate.floor.ms);
  }
  if (update.completed && update.floor.error.empty()) {
    std::printf("update ratio: %.3f\n", update.wallMs / update.floor.ms);
  }
  return status;
}
