// vornctl without a window: the real program as a child process with arguments, no
// display, against the simulated test set on a pty. Judged by its exit status, its two
// output streams, the files it writes and the unit's journal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/measurement_record.h"
#include "panel/settings_file.h"
#include "serial/serial_port.h"
#include "tests/panel/sim_bench.h"
#include "tests/support/child_environment.h"
#include "tests/support/csv_read.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Texts = std::vector<std::string>;
using vorn::testing::CsvRows;
using vorn::testing::ParseCsv;
using vorn::testing::ReadCsv;
using vorn::testing::ReadWholeFile;

struct Outcome {
  int status = -1;  // the wait status; -1 while it ran too long (then killed)
  std::string out, err;
  double seconds = 0;
  bool Exited(int code) const {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
  }
};

// A program started in `folder` without a display, its standard output and error going
// to files there; the three end signals at their default action. Vornctl(folder, args)
// is vornctl with `args`; Vornctl::Shell(folder, script) a shell running `script`, with
// $VORNCTL naming the program.
class Vornctl {
 public:
  // `prefix`: the words that start it (vorn::testing::WithoutRootsRights()), if any.
  Vornctl(const fs::path& folder, const std::vector<std::string>& options,
          const std::vector<std::string>& prefix = {})
      : folder_(folder) {
    // Appended in turn: gcc 12 takes a string inserted at the front of a vector for an
    // overrun (a false -Warray-bounds).
    std::vector<std::string> args = prefix;
    args.push_back(VORNCTL_PROGRAM);
    args.insert(args.end(), options.begin(), options.end());
    Start(std::move(args), vorn::testing::EnvironmentWithoutDisplay());
  }
  static std::unique_ptr<Vornctl> Shell(const fs::path& folder, const std::string& script) {
    std::vector<std::string> env = vorn::testing::EnvironmentWithoutDisplay();
    env.push_back(std::string("VORNCTL=") + VORNCTL_PROGRAM);
    return std::make_unique<Vornctl>(
        Program{}, folder, std::vector<std::string>{"/bin/sh", "-c", script}, std::move(env));
  }
  // Any program: `argv` with the program's path first, `env` whole.
  struct Program {};
  Vornctl(Program, const fs::path& folder, std::vector<std::string> argv,
          std::vector<std::string> env)
      : folder_(folder) {
    Start(std::move(argv), std::move(env));
  }
  ~Vornctl() {
    if (pid_ > 0) Wait(0);
  }
  pid_t Pid() const { return pid_; }

  // Waits at most timeoutMs for the end (then kills it).
  Outcome Wait(int timeoutMs) {
    Outcome o;
    int status = 0;
    bool ended = false;
    for (int waited = 0; !ended && waited <= timeoutMs; waited += 10) {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(milliseconds(10));
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    o.status = ended ? status : -1;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    o.out = ReadWholeFile(folder_ / "stdout");
    o.err = ReadWholeFile(folder_ / "stderr");
    return o;
  }

 private:
  void Start(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&signals, sig);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    start_ = std::chrono::steady_clock::now();
    if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }

  fs::path folder_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point start_;
};

// The simulated unit on COM15, a private current folder for the program.
class VornctlHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    folder_ = bench_.Ports().Root() / "work";
    fs::create_directories(folder_);
  }
  // The journal's texts once it ends with the close exchange (or after timeoutMs).
  Texts JournalAfterClose(int timeoutMs = 5000) {
    Texts texts = bench_.Sim().JournalTexts();
    for (int waited = 0; (texts.empty() || texts.back() != "U") && waited < timeoutMs;
         waited += 10) {
      std::this_thread::sleep_for(milliseconds(10));
      texts = bench_.Sim().JournalTexts();
    }
    return texts;
  }
  // The unit's journal with each entry's time, mode and rate: what a failure shows.
  std::string JournalDump() {
    std::string all = "the unit's journal:\n";
    for (const sim::JournalEntry& e : bench_.Sim().Journal()) all += sim::JournalLine(e) + "\n";
    return all;
  }
  // Each data row has the unit's status line as its eight fields, and the times rise.
  void ExpectRowsOfTheUnit(const CsvRows& rows, size_t atLeast) {
    ASSERT_GE(rows.size(), atLeast + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>(kRecordColumns.begin(), kRecordColumns.end())));
    const CsvRows unit = ParseCsv(bench_.Sim().StatusLine() + "\n");
    ASSERT_EQ(unit.size(), 1u);
    for (size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 9u);
      EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 1, rows[i].end()), unit[0]);
      EXPECT_EQ(rows[i][0].size(), 29u) << rows[i][0];
      if (i > 1) {
        EXPECT_LT(rows[i - 1][0], rows[i][0]);
      }
    }
  }

  testing::SimBench bench_{15};
  fs::path folder_;
};

// A settings script and a record for three seconds: the start-up file's settings, then
// the script's, the poll, the close exchange; the rows in the file, none on standard
// output; the start-up file read and never written.
TEST_F(VornctlHeadlessTest, LoadRecordAndSecondsKeepTheRunAndLeaveTheStartupFile) {
  PanelSettings startup;
  startup.Bottom_Depth = "20";
  const std::string iniText = SettingsFileText(startup, false, false, false);
  {
    std::ofstream(folder_ / "VORN_7Q2C.ini", std::ios::binary) << iniText;
    PanelSettings script;
    script.Bottom_Depth = "45";
    script.Depth_Units = "cm";
    std::ofstream(folder_ / "deep.scp", std::ios::binary)
        << SettingsFileText(script, false, false, false);
  }
  const auto iniTime = fs::last_write_time(folder_ / "VORN_7Q2C.ini");
  Vornctl run(folder_, {"--load", "deep.scp", "--record", "run.csv", "--seconds", "3.5"});
  const Outcome o = run.Wait(30000);
  ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "");

  const Texts sent = JournalAfterClose();
  const auto at = [&sent](const std::string& text) {
    return std::find(sent.begin(), sent.end(), text) - sent.begin();
  };
  // Start-up: the file's depth at 9600, the rate, "s"; then the script at 115200.
  EXPECT_LT(at("cf"), at("d200"));
  EXPECT_LT(at("d200"), at("u115200"));
  EXPECT_LT(at("u115200"), at("s"));
  EXPECT_LT(at("s"), at("cm"));
  EXPECT_LT(at("cm"), at("d450"));
  EXPECT_LT(at("d450"), at("m?"));
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
  EXPECT_EQ(bench_.Sim().Baud(), 9600);

  const CsvRows rows = ReadCsv(folder_ / "run.csv");
  ExpectRowsOfTheUnit(rows, 2);
  EXPECT_LE(rows.size() - 1, static_cast<size_t>(std::count(sent.begin(), sent.end(), "m?")));
  EXPECT_EQ(ReadWholeFile(folder_ / "VORN_7Q2C.ini"), iniText);
  EXPECT_EQ(fs::last_write_time(folder_ / "VORN_7Q2C.ini"), iniTime);
}

// Without --record the rows go to standard output, header first, and no start-up file
// comes into being.
TEST_F(VornctlHeadlessTest, WithoutARecordFileTheRowsGoToStandardOutput) {
  Vornctl run(folder_, {"--port", "15", "--seconds", "2.5"});
  const Outcome o = run.Wait(30000);
  ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err;
  EXPECT_EQ(o.err, "");
  ExpectRowsOfTheUnit(ParseCsv(o.out), 1);
  EXPECT_FALSE(fs::exists(folder_ / "VORN_7Q2C.ini"));

  // --quiet: nothing at all.
  Vornctl quiet(folder_, {"--port", "15", "--seconds", "1.5", "--quiet"});
  const Outcome q = quiet.Wait(30000);
  EXPECT_TRUE(q.Exited(0)) << q.status << " " << q.err;
  EXPECT_EQ(q.out, "");
}

// --seconds 0 is one poll: one "m?", one row. A capture before it.
TEST_F(VornctlHeadlessTest, OneCaptureAndOnePoll) {
  bench_.Sim().SetCaptureReply("12", "3300,3200,3100,3000,2900,2800,2700,2600,2500,2400,2300,0");
  Vornctl run(folder_, {"--capture", "pulse.csv", "--seconds", "0", "--record", "run.csv"});
  const Outcome o = run.Wait(30000);
  ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadWholeFile(folder_ / "pulse.csv"),
            "cycle,period_ticks,frequency_khz\n1,3300,12.12\n2,3200,12.50\n3,3100,12.90\n"
            "4,3000,13.33\n5,2900,13.79\n6,2800,14.29\n7,2700,14.81\n8,2600,15.38\n"
            "9,2500,16.00\n10,2400,16.67\n11,2300,17.39\n12,0,\n");
  const Texts sent = JournalAfterClose();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "m?"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "z"), 1);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
  ExpectRowsOfTheUnit(ReadCsv(folder_ / "run.csv"), 1);
  EXPECT_EQ(ReadCsv(folder_ / "run.csv").size(), 2u);
}

// What a capture that is not saved whole says on standard error, and its exit status.
TEST_F(VornctlHeadlessTest, ACaptureSaysWhyItIsMissingOrCut) {
  std::string tenThousand;
  for (int i = 0; i < 10000; ++i)
    tenThousand += (i == 0 ? "" : ",") + std::to_string(3000 + i % 500);
  struct Case {
    const char* name;
    std::string count, periods;  // what "z?" and "z" answer
    int exit;
    std::string err;
    size_t rows;  // in the capture file, header included
  };
  const Case cases[] = {
      {"no pulse", "5", "", 1, "vornctl: no capture: the unit on COM15 reported no pulse\n", 0},
      {"no read-out", "20", "ERROR", 1, "vornctl: no capture: the unit on COM15 did not answer\n",
       0},
      {"cut", "10000", tenThousand, 0, "vornctl: capture cut to 2,500 of 10,000 cycles\n", 2501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder_ / "pulse.csv");
    bench_.Sim().SetCaptureReply(c.count, c.periods);
    Vornctl run(folder_, {"--capture", "pulse.csv", "--seconds", "0", "--quiet"});
    const Outcome o = run.Wait(40000);
    EXPECT_TRUE(o.Exited(c.exit)) << o.status << " " << o.err;
    EXPECT_EQ(o.err, c.err) << JournalDump();
    if (c.rows == 0) {
      EXPECT_FALSE(fs::exists(folder_ / "pulse.csv"));
    } else {
      const CsvRows rows = ReadCsv(folder_ / "pulse.csv");
      ASSERT_EQ(rows.size(), c.rows);
      EXPECT_EQ(rows.back(), (std::vector<std::string>{"2500", "3499", "11.43"}));
    }
  }
}

// A port whose unit never answers: exit 1, one line on standard error, and the close
// exchange still goes out. Its waits add up to about 20 s: the start-up exchange with
// its unanswered queries at 9600 and at 115200 (about 8.6 s), the 5 s for a status line,
// the close exchange's two unanswered queries and the drain (about 6.4 s). A port that
// does not open: exit 1 at once.
TEST_F(VornctlHeadlessTest, NoUnitEndsWithExit1) {
  vorn::testing::PtyPeer silent;
  bench_.Ports().Link(9, silent.SlavePath());
  Vornctl run(folder_, {"--port", "9"});
  const Outcome o = run.Wait(120000);
  ASSERT_TRUE(o.Exited(1)) << o.status << " " << o.err;
  EXPECT_EQ(o.err, "vornctl: no status line from the unit on COM9 within 5 s\n");
  EXPECT_EQ(o.out, "");
  const std::string sent = silent.Read(100);
  EXPECT_NE(sent.find("u9600\r"), std::string::npos);

  Vornctl absent(folder_, {"--port", "3"});
  const Outcome a = absent.Wait(5000);
  ASSERT_TRUE(a.Exited(1)) << a.status;
  EXPECT_EQ(a.err,
            "vornctl: COM3 cannot be opened: " + (bench_.Ports().Folder() / "COM3").string() +
                " does not exist: is the adapter plugged in?\n");
}

// A stop signal at each point of a run ends it at once: no further command of the
// exchange under way, the close exchange when the unit had answered, "stopped by ..." on
// standard error, and the end by that very signal (a shell reports 128 + N).
enum class Phase { kStartUp, kRateChange, kStartUpSilentUnit, kPolling, kCapture };
const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::kStartUp:
      return "start_up";
    case Phase::kRateChange:
      return "rate_change";
    case Phase::kStartUpSilentUnit:
      return "start_up_silent_unit";
    case Phase::kPolling:
      return "polling";
    case Phase::kCapture:
      return "capture";
  }
  return "";
}

class VornctlStopTest : public ::testing::TestWithParam<std::tuple<int, Phase>> {};

TEST_P(VornctlStopTest, EndsAtOnceWithTheCloseExchangeAndBySignal) {
  const auto [sig, phase] = GetParam();
  sim::Options options;
  if (phase == Phase::kStartUpSilentUnit) options.faults = {"silent"};
  testing::SimBench bench(15, options);
  ASSERT_TRUE(bench.Started());
  const fs::path folder = bench.Ports().Root() / "work";
  fs::create_directories(folder);
  // A count below 10 is asked again, 150 ms apart, five times in all.
  if (phase == Phase::kCapture) bench.Sim().SetCaptureReply("5", "");
  Vornctl run(folder, {"--port", "15", "--record", "run.csv", "--capture", "pulse.csv"});

  // The moment of the signal: the start-up's first setting, its change to 115200 baud,
  // its rate query that a silent unit leaves unanswered, the second poll, the capture's
  // first query.
  std::string at = "cf";
  if (phase == Phase::kRateChange) at = "u115200";
  if (phase == Phase::kStartUpSilentUnit) at = "u?";
  if (phase == Phase::kPolling) at = "m?";
  if (phase == Phase::kCapture) at = "z?";
  const size_t times = phase == Phase::kPolling ? 2 : 1;
  Texts sent;
  for (int waited = 0;
       static_cast<size_t>(std::count(sent.begin(), sent.end(), at)) < times && waited < 20000;
       waited += 1) {
    std::this_thread::sleep_for(milliseconds(1));
    sent = bench.Sim().JournalTexts();
  }
  ASSERT_EQ(static_cast<size_t>(std::count(sent.begin(), sent.end(), at)), times);
  ASSERT_EQ(::kill(run.Pid(), sig), 0);
  const auto signalled = std::chrono::steady_clock::now();
  const Outcome o = run.Wait(20000);
  std::cout << "[ measure ] " << PhaseName(phase) << ": end "
            << std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() -
                                                        signalled)
                   .count()
            << " ms after the signal\n";
  ASSERT_NE(o.status, -1) << "still running";
  ASSERT_TRUE(WIFSIGNALED(o.status)) << "exit " << WEXITSTATUS(o.status) << ": " << o.err;
  EXPECT_EQ(WTERMSIG(o.status), sig);
  EXPECT_EQ(o.err, "vornctl: stopped by SIG" + std::string(sigabbrev_np(sig)) + "\n");

  sent = bench.Sim().JournalTexts();
  const auto count = [&sent](const std::string& text) {
    return std::count(sent.begin(), sent.end(), text);
  };
  switch (phase) {
    case Phase::kStartUp:
      // Cut inside the settings at 9600: nothing more of them, and a unit that has not
      // answered yet (still at 9600) gets no close exchange either.
      EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& t) {
        return t.starts_with("L");
      })) << "the settings' last command went out";
      EXPECT_EQ(count("u?"), 0);
      EXPECT_EQ(count("s"), 0);
      break;
    case Phase::kRateChange:
      // A rate change that has begun is finished ("U"), so that the close exchange finds
      // the unit at the port's rate; "s" never goes out.
      EXPECT_EQ(count("s"), 0);
      ASSERT_GE(sent.size(), 5u);
      EXPECT_EQ(Texts(sent.end() - 5, sent.end()), (Texts{"u115200", "U", "u?", "u9600", "U"}));
      break;
    case Phase::kStartUpSilentUnit:
      // The rate query's 2.6 s wait ends at once: no second query at 115200, and a unit
      // that never answered gets no close exchange.
      EXPECT_EQ(count("u?"), 1);
      EXPECT_EQ(count("u115200"), 0);
      EXPECT_EQ(count("u9600"), 0);
      break;
    case Phase::kPolling:
      EXPECT_GE(ReadCsv(folder / "run.csv").size(), 2u);
      break;
    case Phase::kCapture:
      EXPECT_LT(count("z?"), 5) << "the capture's queries went on";
      EXPECT_EQ(count("m?"), 0);
      EXPECT_FALSE(fs::exists(folder / "pulse.csv"));
      break;
  }
  if (phase == Phase::kPolling || phase == Phase::kCapture) {
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
  }
  EXPECT_EQ(bench.Sim().Baud(), 9600);
}

INSTANTIATE_TEST_SUITE_P(SignalAndPhase, VornctlStopTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                                            ::testing::Values(Phase::kStartUp, Phase::kRateChange,
                                                              Phase::kStartUpSilentUnit,
                                                              Phase::kPolling, Phase::kCapture)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Phase>>& param) {
                           return std::string(sigabbrev_np(std::get<0>(param.param))) + "_" +
                                  PhaseName(std::get<1>(param.param));
                         });

// A script's background job starts with SIGINT ignored; `kill -INT $!` stops it all the
// same, and the script's `wait` reports 130.
TEST_F(VornctlHeadlessTest, ABackgroundJobOfAScriptStopsOnSigint) {
  const std::unique_ptr<Vornctl> script = Vornctl::Shell(folder_, R"(
"$VORNCTL" --port 15 --quiet --record run.csv &
pid=$!
grep SigIgn /proc/$pid/status
n=0
while [ ! -s run.csv ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n+1)); done
kill -INT $pid
wait $pid
echo "status $?"
)");
  const Outcome o = script->Wait(40000);
  ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err;
  std::smatch ignored;
  ASSERT_TRUE(std::regex_search(o.out, ignored, std::regex("SigIgn:\\s*([0-9a-f]+)"))) << o.out;
  EXPECT_NE(std::stoull(ignored[1].str(), nullptr, 16) & (1ull << (SIGINT - 1)), 0u)
      << "the job did not start with SIGINT ignored: the test shows nothing";
  EXPECT_NE(o.out.find("status 130\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.err, "vornctl: stopped by SIGINT\n");
  const Texts sent = JournalAfterClose();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
}

// The link lost during a run: a line with the time on standard error and a marker row in
// the record for each change, and an exit status that says whether it came back.
struct LinkCase {
  const char* name;
  std::string fault;
  const char* seconds;
  int exit;
  Texts events;
  std::string lastError;  // "" for none
};

class VornctlLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(VornctlLinkTest, EachChangeIsALineAndAMarkerRow) {
  const LinkCase& c = GetParam();
  sim::Options options;
  options.faults = {c.fault};
  testing::SimBench bench(15, options);
  ASSERT_TRUE(bench.Started());
  const fs::path folder = bench.Ports().Root() / "work";
  fs::create_directories(folder);
  Vornctl run(folder, {"--port", "15", "--record", "run.csv", "--seconds", c.seconds});
  const Outcome o = run.Wait(60000);
  ASSERT_TRUE(o.Exited(c.exit)) << o.status << " " << o.err;

  // Standard error: "HH:MM:SS COM15 <event>" lines, then the error, if any.
  const std::regex eventLine("([0-9]{2}:[0-9]{2}:[0-9]{2}) COM15 (.+)");
  Texts events, times;
  std::string errors;
  std::istringstream lines(o.err);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, eventLine)) {
      EXPECT_EQ(errors, "") << "an event after an error";
      times.push_back(m[1]);
      events.push_back(m[2]);
    } else {
      errors += line + "\n";
    }
  }
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(errors, c.lastError.empty() ? "" : c.lastError + "\n");

  // The record: the unit's rows and, in their place in time, one marker row per event.
  const CsvRows rows = ReadCsv(folder / "run.csv");
  ASSERT_FALSE(rows.empty());
  Texts markers;
  size_t dataRows = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 9u) << "row " << i;
    if (i > 1) {
      EXPECT_LE(rows[i - 1][0], rows[i][0]) << "row " << i;
    }
    if (!rows[i][1].starts_with("#")) {
      ++dataRows;
      continue;
    }
    EXPECT_EQ(Texts(rows[i].begin() + 2, rows[i].end()), Texts(7, "")) << "row " << i;
    ASSERT_LT(markers.size(), times.size());
    EXPECT_EQ(rows[i][0].substr(11, 8), times[markers.size()]) << "row " << i;
    markers.push_back(rows[i][1].substr(1));
    if (markers.size() == 1) {
      EXPECT_GE(dataRows, 1u) << "the first marker comes after the unit was heard";
    }
  }
  EXPECT_EQ(markers, c.events);
  if (c.exit == 3) {
    EXPECT_NE(rows.back()[1].front(), '#') << "rows again after the link came back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VornctlLinkTest,
    ::testing::Values(
        // The adapter pulled after two polls and put back 2 s later: exit 3.
        LinkCase{"replug", "replug:12", "16", 3, {"disconnected", "back"}, ""},
        // Pulled for good: exit 1.
        LinkCase{"unplug",
                 "unplug:12",
                 "9",
                 1,
                 {"disconnected"},
                 "vornctl: the unit on COM15 was lost and is not back"},
        // Switched off and on 4 s after the start: silent at 115200, found again at 9600.
        LinkCase{"power_cycle",
                 "powercycle:4",
                 "20",
                 3,
                 {"no reply from the unit", "unit restarted"},
                 ""}),
    [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

// A record that cannot be written ends the run with exit 1 and leaves the file ending with
// its last whole row: a file size limit (a disk that fills up part way through a row) and
// /dev/full (no room at all).
TEST_F(VornctlHeadlessTest, AFullDiskEndsTheRecordAtItsLastWholeRow) {
  // ulimit -f counts blocks of 512 bytes (dash) or 1024 (bash); SIGXFSZ ignored makes
  // the write that crosses it fail with EFBIG after writing what fits.
  const std::unique_ptr<Vornctl> limited = Vornctl::Shell(
      folder_, "trap '' XFSZ; ulimit -f 1; exec \"$VORNCTL\" --port 15 --record run.csv");
  const Outcome o = limited->Wait(60000);
  ASSERT_TRUE(o.Exited(1)) << o.status << " " << o.err;
  EXPECT_EQ(o.err, "vornctl: record stopped: run.csv: " + std::string(std::strerror(EFBIG)) + "\n");
  const std::string text = ReadWholeFile(folder_ / "run.csv");
  ASSERT_FALSE(text.empty());
  EXPECT_LT(text.size(), 1024u);
  EXPECT_EQ(text.back(), '\n') << "a row cut short";
  ExpectRowsOfTheUnit(ParseCsv(text), 1);
  Texts sent = JournalAfterClose();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));

  bench_.Sim().ClearJournal();
  Vornctl full(folder_, {"--port", "15", "--record", "/dev/full", "--seconds", "10"});
  const Outcome f = full.Wait(30000);
  ASSERT_TRUE(f.Exited(1)) << f.status << " " << f.err;
  EXPECT_EQ(f.err,
            "vornctl: record stopped: /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
  sent = JournalAfterClose();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "m?"), 1) << "the run goes on after the failure";
}

// Either program without arguments and with no display to open its window on says so
// and ends with exit 2, before Qt could end it.
TEST(NoDisplay, BothProgramsSayItAndExit2) {
  int unused = 90 + ::getpid() % 100;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  const fs::path folder = fs::temp_directory_path();
  for (const std::string& program : std::vector<std::string>{VORNCTL_PROGRAM, FLASH_PROGRAM}) {
    const std::string name = fs::path(program).filename().string();
    for (const std::string& display : std::vector<std::string>{"", ":" + std::to_string(unused)}) {
      SCOPED_TRACE(name + " DISPLAY=" + display);
      std::vector<std::string> env = vorn::testing::EnvironmentWithoutDisplay();
      if (!display.empty()) env.push_back("DISPLAY=" + display);
      const fs::path own = folder / ("vorn-no-display-" + std::to_string(::getpid()));
      fs::create_directories(own);
      Vornctl run(Vornctl::Program{}, own, {program}, env);
      const Outcome o = run.Wait(10000);
      fs::remove_all(own);
      EXPECT_TRUE(o.Exited(2)) << o.status << " " << o.err;
      EXPECT_EQ(o.err, name + ": no display to open a window on; for the command line see " + name +
                           " --help\n");
    }
  }
}

TEST_F(VornctlHeadlessTest, WrongArgumentsExit2WithOneLine) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--port", "16"},
                                               {"--seconds"},
                                               {"--load", "missing.scp"},
                                               {"--record", "no/such/folder/run.csv"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Vornctl run(folder_, args);
    const Outcome o = run.Wait(5000);
    EXPECT_TRUE(o.Exited(2)) << o.status;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.rfind("vornctl: option " + args[0] + " ", 0), 0u) << o.err;
    EXPECT_TRUE(o.err.ends_with("; see vornctl --help\n")) << o.err;
  }
  EXPECT_TRUE(bench_.Sim().JournalTexts().empty());
}

}  // namespace
// A port another program holds, and one this user may not open (the pty made unreadable;
// as root the program runs as a user without root's rights): exit 1 at once with the
// reason, nothing sent to the unit.
TEST_F(VornctlHeadlessTest, APortInUseOrRefusedEndsWithExit1AndItsReason) {
  const std::string device = (bench_.Ports().Folder() / "COM15").string();
  for (const bool inUse : {true, false}) {
    SCOPED_TRACE(inUse ? "in use" : "refused");
    std::optional<SerialPort> holder;
    PortChoice choice{"15"};
    std::vector<std::string> prefix;
    if (inUse) {
      holder.emplace(PanelProfile, choice);
      ASSERT_TRUE(holder->OpenPort());
    } else {
      ASSERT_EQ(::chmod(bench_.Sim().DevicePath().c_str(), 0), 0);
      vorn::testing::OpenToOtherUsers(folder_);
      vorn::testing::OpenToOtherUsers(bench_.Ports().Folder());
      prefix = vorn::testing::WithoutRootsRights();
    }
    Vornctl run(folder_, {"--port", "15", "--seconds", "1"}, prefix);
    const Outcome o = run.Wait(60000);
    ASSERT_TRUE(o.Exited(1)) << o.status << " " << o.err;
    EXPECT_EQ(o.err, "vornctl: COM15 cannot be opened: " + device +
                         (inUse ? " is in use by another program (is the control panel running?)\n"
                                : ": permission denied (is your user in the dialout group?)\n"));
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(bench_.Sim().JournalTexts().empty()) << "the unit heard nothing";
  }
}

// ---- Test plans --------------------------------------------------------------------

namespace {

void WritePlan(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The texts between the start-up's "s" and the close exchange's "u?".
Texts PlanPart(const Texts& sent) {
  const auto s = std::find(sent.begin(), sent.end(), "s");
  const auto close = std::find(s, sent.end(), "u?");
  return s == sent.end() ? Texts{} : Texts(s + 1, close);
}

}  // namespace

// A plan whose checks pass: one result line per check, the verdict, exit 0; the report's
// CSV and HTML beside it; the unit hears the model query, the step's keys and one status
// query a second, then the close exchange.
TEST_F(VornctlHeadlessTest, APlanThatPassesExits0WithItsResultsAndReport) {
  WritePlan(folder_ / "bench.vtp",
            "' Bench check\nTitle = Bench check, 50 kHz\n"
            "[Step 1]\nBottom_Depth = 45\nSettle_Seconds = 1\nMeasure_Seconds = 2\n"
            "Check_Frequency = 49.0 , 51.0\nCheck_Volts = 100 , 140\n"
            "[Step 2]\nFish_Echo = 1 , 3 , 2\nSettle_Seconds = 0\nMeasure_Seconds = 1\n"
            "Check_Width = 250 , 350\n");
  Vornctl run(folder_,
              {"--port", "15", "--plan", "bench.vtp", "--report", "sn7.csv", "--sounder", "SN 7"});
  const Outcome o = run.Wait(40000);
  ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err << "\n" << JournalDump();
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "step 1  Frequency  50.00 kHz  49.0-51.0  PASS\n"
            "step 1  Volts  120.0 V p-p  100-140  PASS\n"
            "step 2  Width  300 us  250-350  PASS\n"
            "verdict  PASSED\n");
  const Texts sent = JournalAfterClose();
  EXPECT_EQ(PlanPart(sent), (Texts{"i?", "d450", "m?", "m?", "m?", "e2", "E3", "m?"}));
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));

  const CsvRows rows = ReadCsv(folder_ / "sn7.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "# Bench check, 50 kHz");
  EXPECT_EQ(rows[0][1], "sounder=SN 7");
  EXPECT_EQ(rows[0][2], "port=COM15");
  EXPECT_EQ(rows[0][3], "model=VORN7Q_2C");
  EXPECT_EQ(rows[2], (Texts{"1", "Frequency", "50", "50", "50", "49.0", "51.0", "PASS"}));
  EXPECT_EQ(rows[3], (Texts{"1", "Volts", "120", "120", "120", "100", "140", "PASS"}));
  EXPECT_EQ(rows[4], (Texts{"2", "Width", "300", "300", "300", "250", "350", "PASS"}));
  EXPECT_TRUE(fs::exists(folder_ / "sn7.html"));
}

// One check out of its limits: FAIL on its line, the verdict, exit 1, the report's rows.
TEST_F(VornctlHeadlessTest, APlanWithAFailingCheckExits1) {
  WritePlan(folder_ / "bench.vtp",
            "[Step 1]\nSettle_Seconds = 0\nMeasure_Seconds = 2\n"
            "Check_Period = 400 , 450\nCheck_Width = 200 , 400\n");
  Vornctl run(folder_, {"--port", "15", "--plan", "bench.vtp", "--report", "r.csv"});
  const Outcome o = run.Wait(40000);
  ASSERT_TRUE(o.Exited(1)) << o.status << " " << o.err;
  EXPECT_EQ(o.out,
            "step 1  Period  500.0 ms  400-450  FAIL\n"
            "step 1  Width  300 us  200-400  PASS\n"
            "verdict  FAILED\n");
  const CsvRows rows = ReadCsv(folder_ / "r.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "# bench.vtp");  // no title: the file's name
  EXPECT_EQ(rows[0][1], "sounder=");
  EXPECT_EQ(rows[2], (Texts{"1", "Period", "500", "500", "500", "400", "450", "FAIL"}));
  EXPECT_EQ(rows[3], (Texts{"1", "Width", "300", "300", "300", "200", "400", "PASS"}));
}

// Without a terminal the question is not asked: recorded as such, exit 3.
TEST_F(VornctlHeadlessTest, APlanQuestionWithoutATerminalExits3) {
  WritePlan(folder_ / "ask.vtp",
            "[Step 1]\nSettle_Seconds = 0\nMeasure_Seconds = 1\nCheck_Frequency = 49 , 51\n"
            "Ask = Does the sounder show 30 ft?\n");
  Vornctl run(folder_, {"--port", "15", "--plan", "ask.vtp", "--report", "r.csv"});
  const Outcome o = run.Wait(40000);
  ASSERT_TRUE(o.Exited(3)) << o.status << " " << o.err;
  EXPECT_EQ(o.out,
            "step 1  Frequency  50.00 kHz  49-51  PASS\n"
            "step 1  Ask  Does the sounder show 30 ft?  not asked  NOT ASKED\n"
            "verdict  NOT ASKED\n");
  const CsvRows rows = ReadCsv(folder_ / "r.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (Texts{"1", "Ask: Does the sounder show 30 ft?", "not asked", "", "", "", "",
                            "NOT ASKED"}));
}

// A refused plan ends before the port opens: exit 2, the file and line named, nothing sent.
// The plan's own options without a plan, or with --seconds, are wrong arguments.
TEST_F(VornctlHeadlessTest, ARefusedPlanExits2BeforeAnythingIsSent) {
  WritePlan(folder_ / "bad.vtp", "[Step 1]\nBottom_Depth = 30\nCheck_Width = 400 , 200\n");
  Vornctl run(folder_, {"--port", "15", "--plan", "bad.vtp", "--report", "r.csv"});
  const Outcome o = run.Wait(10000);
  EXPECT_TRUE(o.Exited(2)) << o.status;
  EXPECT_EQ(o.err,
            "vornctl: test plan refused: bad.vtp:3: Check_Width: the low limit 400 is above the "
            "high limit 200\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(fs::exists(folder_ / "r.csv"));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "15", "--plan", "missing.vtp"},
        {"--port", "15", "--report", "r.csv"},
        {"--port", "15", "--sounder", "SN 7"},
        {"--port", "15", "--plan", "bad.vtp", "--seconds", "3"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Vornctl wrong(folder_, args);
    const Outcome w = wrong.Wait(10000);
    EXPECT_TRUE(w.Exited(2)) << w.status;
    EXPECT_EQ(std::count(w.err.begin(), w.err.end(), '\n'), 1) << w.err;
  }
  EXPECT_TRUE(bench_.Sim().JournalTexts().empty()) << JournalDump();
}

// Ctrl+C between steps: the report holds the steps done; the unit gets its close exchange;
// the program ends by the signal.
TEST_F(VornctlHeadlessTest, CtrlCDuringAPlanLeavesTheReportOfTheStepsDone) {
  WritePlan(folder_ / "long.vtp",
            "[Step 1]\nSettle_Seconds = 0\nMeasure_Seconds = 1\nCheck_Frequency = 49 , 51\n"
            "[Step 2]\nBottom_Depth = 60\nSettle_Seconds = 60\nCheck_Frequency = 49 , 51\n");
  Vornctl run(folder_, {"--port", "15", "--plan", "long.vtp", "--report", "r.csv"});
  // Once step 2's settings went out, step 1 is done.
  for (int waited = 0; waited < 20000; waited += 20) {
    const Texts now = bench_.Sim().JournalTexts();
    if (std::find(now.begin(), now.end(), "d600") != now.end()) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ::kill(run.Pid(), SIGINT);
  const Outcome o = run.Wait(20000);
  ASSERT_TRUE(o.status != -1 && WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGINT)
      << o.status << " " << o.err;
  EXPECT_EQ(o.out, "step 1  Frequency  50.00 kHz  49-51  PASS\n");
  EXPECT_EQ(o.err, "vornctl: stopped by SIGINT\n");
  const CsvRows rows = ReadCsv(folder_ / "r.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], "1");
  const Texts sent = JournalAfterClose();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "d600"), 1);
}

// The example plan installed with the docs runs against the simulated unit: every check
// passes; its questions, without a terminal, are not asked (exit 3).
TEST_F(VornctlHeadlessTest, TheExamplePlanPassesItsChecksOnTheSimulatedUnit) {
  Vornctl run(folder_, {"--port", "15", "--plan", EXAMPLE_PLAN, "--report", "demo.csv"});
  const Outcome o = run.Wait(80000);
  ASSERT_TRUE(o.Exited(3)) << o.status << " " << o.err << "\n" << o.out;
  EXPECT_EQ(o.err, "");
  const CsvRows rows = ReadCsv(folder_ / "demo.csv");
  ASSERT_EQ(rows.size(), 2u + 7u + 3u);  // the comment row, the header, 7 checks, 3 questions
  EXPECT_EQ(rows[0][0], "# Bench check, 50 kHz sounders");
  for (size_t i = 2; i < rows.size(); ++i) {
    const bool ask = rows[i][1].rfind("Ask: ", 0) == 0;
    EXPECT_EQ(rows[i][7], ask ? "NOT ASKED" : "PASS") << ::testing::PrintToString(rows[i]);
  }
  EXPECT_TRUE(o.out.ends_with("verdict  NOT ASKED\n")) << o.out;
}

}  // namespace vorn::panel
