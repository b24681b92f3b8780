#include "benchmark/panel_bench.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "panel/control_ids.h"
#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/panel_engine.h"
#include "panel/qt/panel_window.h"
#include "sim/simulator.h"
#include "ui/qt/window_clock.h"

namespace vorn::bench {

namespace {

namespace fs = std::filesystem;
using namespace vorn::panel;

constexpr int kPanelPort = 15;  // the panel's default Commport
constexpr int kVoltsField = 3;  // the status field that numbers the lines
constexpr int kLastPaintGraceMs = 500;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? "," : "") + fields[i];
  return line;
}

// Notes the volts box's text each time it is painted with a new one.
class PaintWatch : public QObject {
 public:
  PaintWatch(QLineEdit* box, std::function<void(const std::string&)> shown)
      : box_(box), shown_(std::move(shown)) {
    box_->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == box_ && event->type() == QEvent::Paint) {
      const std::string text = box_->text().toStdString();
      if (text != last_) {
        last_ = text;
        shown_(text);
      }
    }
    return false;
  }

 private:
  QLineEdit* box_;
  std::function<void(const std::string&)> shown_;
  std::string last_;
};

}  // namespace

PanelFigures RunPanelBench(const BenchFolder& folder, double seconds) {
  PanelFigures out;
  CpuMeter cpu;
  std::mutex mu;
  std::map<std::string, double> sentAt;  // volts field -> when its line's CR went out
  std::string outgoing;
  std::vector<std::string> baseFields;
  int numbered = 0;
  sim::Simulator* unitRef = nullptr;

  sim::Options o;
  o.model = sim::Model::TwoC;
  o.wireSpeed = true;
  o.onJournal = [&](const sim::JournalEntry& e) {
    cpu.NoteExcludedThread();
    if (e.text != "m?" || unitRef == nullptr) return;
    // The next reply carries a volts field of its own, so that its box can be told
    // from the one before.
    std::vector<std::string> fields = baseFields;
    fields[kVoltsField] = std::to_string(200 + ++numbered) + ".0";
    unitRef->SetStatusLine(Joined(fields));
  };
  std::atomic<bool> measuring{false};
  o.onSent = [&](std::string_view bytes) {
    const double now = NowMs();
    std::lock_guard lock(mu);
    for (char c : bytes) {
      if (c == '\r') {
        const std::vector<std::string> fields = Fields(outgoing);
        if (measuring && fields.size() > kVoltsField) {
          sentAt.emplace(fields[kVoltsField], now);
          ++out.linesSent;
        }
        outgoing.clear();
      } else if (c != '\n') {
        outgoing.push_back(c);
      }
    }
  };
  sim::Simulator unit(o);
  baseFields = Fields(unit.StatusLine());
  if (baseFields.size() <= kVoltsField) {
    out.failure = "the simulated status line has no volts field";
    return out;
  }
  unitRef = &unit;
  if (!unit.Start() || !unit.Publish(folder.Ports().string(), kPanelPort)) {
    out.failure = "the simulated test set did not start: " + unit.LastError();
    return out;
  }

  {
    // As vornctl wires them, without the dialogs the polling never opens.
    PanelWindow window;
    PanelEngine engine(window, SystemClock(), (folder.Sub("panel") / kStartupFileName).string());
    // The record runs throughout, as a technician keeping the run would have it: its rows
    // are written on the reader thread, and the ticks show whether it holds them up.
    std::string why;
    if (!engine.State().record.Start((folder.Sub("panel") / "record.csv").string(), why)) {
      out.failure = "the record did not start: " + why;
      return out;
    }
    double tickDue = 0;
    PanelEventHooks hooks;
    hooks.stopPollTimer = [&window, &tickDue, &out, &measuring] {
      window.StopPollTimer();
      if (measuring && tickDue > 0) out.tickLateMs.push_back(NowMs() - tickDue);
    };
    hooks.startPollTimer = [&window, &tickDue] {
      window.StartPollTimer(kPollPeriodMs);
      tickDue = NowMs() + kPollPeriodMs;
    };
    hooks.captureCycles = [&engine] {
      CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
    };
    PanelEventHandler handler(engine, hooks);
    window.SetEvents(&handler);
    window.show();
    QApplication::processEvents();

    auto* box = qobject_cast<QLineEdit*>(window.Control(kInputVoltsBox));
    PaintWatch watch(box, [&](const std::string& text) {
      const double now = NowMs();
      std::lock_guard lock(mu);
      const auto it = sentAt.find(text);
      if (it != sentAt.end()) out.delaysMs.push_back(now - it->second);
    });
    const auto noDialog = [](SerialPort&, PortChoice&) { return PortDialogEnd::kProgramEnded; };
    if (!engine.WindowStart({noDialog, hooks.startPollTimer})) {
      out.failure = "vornctl's window did not open COM" + std::to_string(kPanelPort);
    } else {
      QEventLoop loop;
      QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
      cpu.Start();
      const double start = NowMs();
      measuring = true;
      loop.exec();
      measuring = false;
      const double cpuSeconds = cpu.Stop();
      out.seconds = (NowMs() - start) / 1000;
      out.cpuShare = cpuSeconds / out.seconds;
      // A line that went out just before the end still gets its paint.
      QTimer::singleShot(kLastPaintGraceMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    window.StopPollTimer();
    window.SetEvents(nullptr);
    engine.Shutdown();
    out.recordRows = engine.State().record.Rows();
  }
  unit.Stop();
  if (out.failure.empty() && out.delaysMs.empty()) out.failure = "no status line reached the box";
  return out;
}

std::vector<double> RunReconnectBench(const BenchFolder& folder, int pulls, std::string& failure) {
  std::vector<double> backMs;
  for (int pull = 0; pull < pulls && failure.empty(); ++pull) {
    sim::Options o;
    o.model = sim::Model::TwoC;
    o.wireSpeed = true;
    // Start-up's 10 requests and two polls, then the adapter is pulled at the next.
    o.faults = {"replug:12"};
    sim::Simulator unit(o);
    if (!unit.Start() || !unit.Publish(folder.Ports().string(), kPanelPort)) {
      failure = "the simulated test set did not start: " + unit.LastError();
      break;
    }
    PanelWindow window;
    PanelEngine engine(window, SystemClock(),
                       (folder.Sub("reconnect") / kStartupFileName).string());
    PanelEventHooks hooks;
    hooks.stopPollTimer = [&window] { window.StopPollTimer(); };
    hooks.startPollTimer = [&window] { window.StartPollTimer(kPollPeriodMs); };
    PanelEventHandler handler(engine, hooks);
    window.SetEvents(&handler);
    const auto noDialog = [](SerialPort&, PortChoice&) { return PortDialogEnd::kProgramEnded; };
    if (!engine.WindowStart({noDialog, hooks.startPollTimer})) {
      failure = "vornctl's window did not open COM" + std::to_string(kPanelPort);
      break;
    }
    // Watched every 2 ms from a thread of its own, since the window's thread is held by
    // the exchange that brings the unit back: when the device is back, and when the
    // first status line from it has gone to the boxes.
    std::atomic<double> backAt{-1};
    std::atomic<double> firstLineAt{-1};
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
      uint64_t shownWhenBack = 0;
      const double giveUpAt = NowMs() + 30000;
      while (!stop && NowMs() < giveUpAt) {
        if (backAt < 0 && unit.Replugs() == 1) {
          shownWhenBack = engine.State().statusLinesShown.load();
          backAt = NowMs();
        } else if (backAt >= 0 && engine.State().statusLinesShown.load() != shownWhenBack) {
          firstLineAt = NowMs();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
      if (firstLineAt >= 0) loop.quit();
    });
    done.start(20);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    done.stop();
    stop = true;
    watcher.join();
    window.StopPollTimer();
    window.SetEvents(nullptr);
    engine.Shutdown();
    unit.Stop();
    if (firstLineAt < 0) {
      failure = backAt < 0 ? "the pulled adapter never came back"
                           : "no status line within 30 s of the adapter coming back";
      break;
    }
    backMs.push_back(firstLineAt - backAt);
  }
  return backMs;
}

namespace {

constexpr int kProbeEveryMs = 10;

// Runs the window's events for ms, or until `done` holds (looked at every 20 ms).
void RunEvents(int ms, const std::function<bool()>& done = {}) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done && done()) loop.quit();
  });
  look.start(20);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The panel a fault row works, whichever face it is.
class BenchPanel {
 public:
  virtual ~BenchPanel() = default;
  // Opens COM15 and runs the start-up exchange; false when the port did not open.
  virtual bool Start() = 0;
  // Lets the window run for ms, or until `done` holds (looked at every 20 ms).
  virtual void Run(int ms, const std::function<bool()>& done = {}) = 0;
  virtual bool Answering() = 0;
  virtual bool Disconnected() = 0;
  // Clicks Update and lets the capture run; "" when it was drawn.
  virtual std::string Capture() = 0;
};

// The window, its engine and its event handling as vornctl wires them, with the program's
// clock, whose waits run the window's events.
struct ProbedPanel : BenchPanel {
  explicit ProbedPanel(const std::string& startupFile)
      : engine(window, clock, startupFile), handler(engine, Hooks()) {
    window.SetEvents(&handler);
  }
  ~ProbedPanel() override {
    window.StopPollTimer();
    window.SetEvents(nullptr);
    engine.Shutdown();
  }
  PanelEventHooks Hooks() {
    PanelEventHooks hooks;
    hooks.stopPollTimer = [this] { window.StopPollTimer(); };
    hooks.startPollTimer = [this] { window.StartPollTimer(kPollPeriodMs); };
    hooks.captureCycles = [this] {
      CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
    };
    return hooks;
  }
  bool Start() override {
    window.show();
    QApplication::processEvents();
    bool open = false;
    const auto noDialog = [](SerialPort&, PortChoice&) { return PortDialogEnd::kProgramEnded; };
    handler.Deliver([&] {
      open = engine.WindowStart({noDialog, [this] { window.StartPollTimer(kPollPeriodMs); }});
    });
    return open;
  }
  void Run(int ms, const std::function<bool()>& done) override { RunEvents(ms, done); }
  bool Answering() override { return engine.Link().state == LinkState::kAnswering; }
  bool Disconnected() override { return engine.Link().state == LinkState::kDisconnected; }
  std::string Capture() override {
    handler.OnCommand(kUpdateButton, kClickedCode);
    return engine.State().cycleCount < 2500 ? "the capture was not drawn" : "";
  }

  PanelWindow window;
  WindowClock clock;
  PanelEngine engine;
  PanelEventHandler handler;
};

// Posts an event to the window's thread every kProbeEveryMs and notes, on that thread, how
// long each took to be handled.
class LatencyProbe {
 public:
  explicit LatencyProbe(QObject* target) : target_(target) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const double postedAt = NowMs();
        QMetaObject::invokeMethod(
            target_, [this, postedAt] { latencyMs_.push_back(NowMs() - postedAt); },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(kProbeEveryMs));
      }
    });
  }
  // Stops posting and takes in what is still on its way.
  std::vector<double> Stop() {
    stop_ = true;
    thread_.join();
    QApplication::processEvents();
    return latencyMs_;
  }

 private:
  QObject* target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<double> latencyMs_;  // the window's thread only
};

std::string StartOrWhy(BenchPanel& panel) {
  return panel.Start() ? std::string() : "the window did not open COM15";
}

// The fault rows, each the unit's set-up and what happens to it while the window runs;
// both faces go through the same rows.
struct FaultRow {
  std::string name;
  sim::Options options;
  std::function<std::string(BenchPanel&, sim::Simulator&)> scenario;
};

std::vector<FaultRow> FaultRows() {
  std::vector<FaultRow> rows;
  const auto startOnly = [](BenchPanel& panel, sim::Simulator&) { return StartOrWhy(panel); };
  sim::Options silent;
  silent.faults = {"silent"};
  rows.push_back({"start-up, silent unit", silent, startOnly});

  sim::Options leftFast;
  leftFast.startBaud = 115200;
  rows.push_back({"start-up, unit left at 115200", leftFast, startOnly});

  // Polls unanswered, and the power-cycle probe every 5 s.
  rows.push_back({"unit silent for 30 s", {}, [](BenchPanel& panel, sim::Simulator& unit) {
                    std::string why = StartOrWhy(panel);
                    if (!why.empty()) return why;
                    panel.Run(10000, [&] { return panel.Answering(); });
                    unit.SetSilent(true);
                    panel.Run(30000);
                    unit.SetSilent(false);
                    return std::string();
                  }});

  // The adapter pulled, and back as a device that never answers: the whole start-up
  // exchange runs against silence.
  sim::Options replug;
  replug.faults = {"replug:12"};
  rows.push_back({"reconnect to a device that never answers", replug,
                  [](BenchPanel& panel, sim::Simulator& unit) {
                    std::string why = StartOrWhy(panel);
                    if (!why.empty()) return why;
                    panel.Run(15000, [&] { return panel.Disconnected(); });
                    if (!panel.Disconnected()) return std::string("not pulled");
                    unit.SetSilent(true);
                    panel.Run(10000, [&] { return unit.Replugs() == 1; });
                    if (unit.Replugs() != 1) return std::string("the device did not come back");
                    panel.Run(15000);
                    return std::string();
                  }});

  // The unit stops reading after the start-up and four polls (an adapter that no longer
  // drains): the next poll's write finds no room and waits out a byte's allowance, 500 ms,
  // then the polls go nowhere at once and the power-cycle probe asks in vain.
  sim::Options stalled;
  stalled.faults = {"stall:14"};
  rows.push_back(
      {"a line that stops taking bytes", stalled, [](BenchPanel& panel, sim::Simulator& unit) {
         std::string why = StartOrWhy(panel);
         if (!why.empty()) return why;
         panel.Run(15000, [&] { return unit.Stalled(); });
         if (!unit.Stalled()) return std::string("the unit did not stall");
         panel.Run(10000);
         return std::string();
       }});

  sim::Options longCapture;
  longCapture.wireSpeed = true;
  longCapture.cycles = 10000;
  rows.push_back({"10,000-cycle capture", longCapture, [](BenchPanel& panel, sim::Simulator&) {
                    std::string why = StartOrWhy(panel);
                    if (!why.empty()) return why;
                    panel.Run(10000, [&] { return panel.Answering(); });
                    return panel.Capture();
                  }});
  return rows;
}

// vornctl.exe under Wine with the default start-up (COM15, linked to the unit's published
// port so that a replugged device is found again) and window_driver.exe pinging its
// window with WM_NULL through SendMessageTimeout, as Windows' "not responding" check does.
class WinePanel : public BenchPanel {
 public:
  WinePanel(const WinePanelPrograms& programs, const fs::path& work, sim::Simulator& unit,
            const std::atomic<int>& polls)
      : programs_(programs), work_(work), unit_(unit), polls_(polls) {}
  ~WinePanel() override {
    for (pid_t pid : {driver_, program_}) {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  bool Start() override {
    program_ = Spawn({programs_.vornctl}, work_ / ".program");
    driver_ = Spawn({programs_.driver, "panel-ping", "600000"}, work_ / ".driver");
    // Started once its window polls, or the start-up exchange has been given its time.
    Run(30000, [&] { return polls_ > 0; });
    return program_ > 0 && driver_ > 0;
  }
  void Run(int ms, const std::function<bool()>& done) override {
    const double end = NowMs() + ms;
    while (NowMs() < end && !(done && done())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool Answering() override { return polls_ > 0; }
  bool Disconnected() override { return unit_.Unplugged(); }
  std::string Capture() override {
    std::ofstream(work_ / "ping.update");
    Run(20000, {});
    return "";
  }
  // Ends the pinging (the driver then clicks Quit) and takes its answers, in ms.
  std::vector<double> Finish(std::string& failure) {
    std::ofstream(work_ / "ping.stop");
    const bool driverEnded = Wait(driver_, 90000);
    Wait(program_, 30000);
    std::ifstream out(work_ / ".driver");
    std::vector<double> answers;
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("answers ", 0) != 0) continue;
      std::istringstream values(line.substr(8));
      for (double v; values >> v;) answers.push_back(v);
    }
    if (!driverEnded) failure = "window_driver.exe did not end";
    return answers;
  }

 private:
  pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> argv{programs_.wine};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      if (chdir(work_.c_str()) != 0) _exit(127);
      setenv("WINEPREFIX", programs_.prefix.c_str(), 1);
      setenv("WINEDEBUG", "-all", 1);
      const int in = open("/dev/null", O_RDONLY);
      // A file, not a pipe: the services Wine starts keep inherited pipes open.
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    return pid;
  }
  // True when it ended within ms; killed otherwise.
  static bool Wait(pid_t& pid, int ms) {
    if (pid <= 0) return false;
    const double end = NowMs() + ms;
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
      if (NowMs() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid = -1;
    return true;
  }

  const WinePanelPrograms& programs_;
  fs::path work_;
  sim::Simulator& unit_;
  const std::atomic<int>& polls_;
  pid_t program_ = -1;
  pid_t driver_ = -1;
};

ResponseRow ProbeWineWindow(const BenchFolder& folder, const WinePanelPrograms& programs,
                            const FaultRow& fault) {
  ResponseRow row{fault.name, {}, {}};
  sim::Options o = fault.options;
  o.model = sim::Model::TwoC;
  std::atomic<int> polls{0};
  o.onJournal = [&polls](const sim::JournalEntry& e) {
    if (e.text == "m?") ++polls;
  };
  sim::Simulator unit(o);
  if (!unit.Start() || !unit.Publish(folder.Ports().string(), kPanelPort)) {
    row.failure = "the simulated test set did not start: " + unit.LastError();
    return row;
  }
  const fs::path com15 = fs::path(programs.prefix) / "dosdevices" / "com15";
  std::error_code ec;
  fs::remove(com15, ec);
  fs::create_symlink(unit.PublishedLink(), com15, ec);
  if (ec) {
    row.failure = "cannot link " + com15.string() + ": " + ec.message();
  } else {
    // A fresh folder each row: no start-up file, and no ping.stop or ping.update left by
    // the row before.
    fs::remove_all(folder.Root() / "answer-wine", ec);
    WinePanel panel(programs, folder.Sub("answer-wine"), unit, polls);
    row.failure = fault.scenario(panel, unit);
    std::string why;
    row.latencyMs = panel.Finish(why);
    if (row.failure.empty()) row.failure = why;
  }
  fs::remove(com15, ec);
  fs::create_symlink("/nonexistent/vorn7q-com15", com15, ec);
  unit.Stop();
  return row;
}

ResponseRow ProbeWindow(const BenchFolder& folder, const FaultRow& fault) {
  ResponseRow row{fault.name, {}, {}};
  sim::Options o = fault.options;
  o.model = sim::Model::TwoC;
  sim::Simulator unit(o);
  if (!unit.Start() || !unit.Publish(folder.Ports().string(), kPanelPort)) {
    row.failure = "the simulated test set did not start: " + unit.LastError();
    return row;
  }
  {
    ProbedPanel panel((folder.Sub("answer") / kStartupFileName).string());
    LatencyProbe probe(&panel.window);
    row.failure = fault.scenario(panel, unit);
    row.latencyMs = probe.Stop();
  }
  unit.Stop();
  return row;
}

}  // namespace

std::vector<ResponseRow> RunResponsivenessBench(const BenchFolder& folder) {
  std::vector<ResponseRow> rows;
  for (const FaultRow& fault : FaultRows()) rows.push_back(ProbeWindow(folder, fault));
  return rows;
}

std::vector<ResponseRow> RunWineResponsivenessBench(const BenchFolder& folder,
                                                    const WinePanelPrograms& programs) {
  std::vector<ResponseRow> rows;
  for (const FaultRow& fault : FaultRows()) {
    rows.push_back(ProbeWineWindow(folder, programs, fault));
  }
  return rows;
}

double RunPanelStartBench(const BenchFolder& folder, const std::string& vornctl,
                          std::string& failure) {
  std::mutex mu;
  std::condition_variable queried;
  double firstQueryAt = -1;
  sim::Options o;
  o.model = sim::Model::TwoC;
  o.wireSpeed = true;
  o.onJournal = [&](const sim::JournalEntry& e) {
    if (e.text != "m?") return;
    std::lock_guard lock(mu);
    if (firstQueryAt < 0) firstQueryAt = NowMs();
    queried.notify_all();
  };
  sim::Simulator unit(o);
  if (!unit.Start() || !unit.Publish(folder.Ports().string(), kPanelPort)) {
    failure = "the simulated test set did not start: " + unit.LastError();
    return -1;
  }
  const fs::path work = folder.Sub("start");
  // Its own folder (no start-up file: the defaults, COM15), no output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>(vornctl.c_str()), nullptr};
  pid_t pid = -1;
  const double start = NowMs();
  if (posix_spawn(&pid, vornctl.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  double at = -1;
  if (pid > 0) {
    std::unique_lock lock(mu);
    queried.wait_for(lock, std::chrono::seconds(30), [&] { return firstQueryAt >= 0; });
    at = firstQueryAt;
    lock.unlock();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  unit.Stop();
  if (at < 0) {
    failure = pid > 0 ? vornctl + " sent no \"m?\" within 30 s" : vornctl + " did not start";
    return -1;
  }
  return at - start;
}

std::vector<double> RunRecordRowBench(const BenchFolder& folder, int rows, std::string& failure) {
  // A status line as the unit sends it, handled as the reader thread handles it: the
  // row is formatted, written and flushed.
  PanelState state;
  const std::string path = (folder.Sub("record") / "rows.csv").string();
  if (!state.record.Start(path, failure)) return {};
  sim::Simulator unit;
  const std::string line = unit.StatusLine();
  std::vector<std::string> fields = Fields(line);
  fields.resize(8);
  std::array<std::string, 8> received;
  std::copy(fields.begin(), fields.end(), received.begin());
  std::vector<double> costs;
  costs.reserve(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const auto now = std::chrono::system_clock::now();
    const double start = NowMs();
    state.record.Add(now, received);
    costs.push_back(NowMs() - start);
  }
  if (state.record.Rows() != static_cast<uint64_t>(rows)) failure = "rows were not written";
  return costs;
}

}  // namespace vorn::bench
