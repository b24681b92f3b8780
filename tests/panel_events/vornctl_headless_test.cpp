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
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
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

// vornctl with `args`, started in `folder`, without a display, its standard output and
// error going to files there; the three end signals at their default action.
class Vornctl {
 public:
  // `prefix`: the words that start it (vorn::testing::WithoutRootsRights()), if any.
  Vornctl(const fs::path& folder, const std::vector<std::string>& options,
          const std::vector<std::string>& prefix = {})
      : folder_(folder) {
    std::vector<std::string> env = vorn::testing::EnvironmentWithoutDisplay();
    // Appended in turn: gcc 12 takes a string inserted at the front of a vector for an
    // overrun (a false -Warray-bounds).
    std::vector<std::string> args = prefix;
    args.push_back(VORNCTL_PROGRAM);
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr").c_str(),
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

TEST_F(VornctlHeadlessTest, OneCaptureWithoutPolling) {
  bench_.Sim().SetCaptureReply("12", "3300,3200,3100,3000,2900,2800,2700,2600,2500,2400,2300,0");
  Vornctl run(folder_, {"--capture", "pulse.csv", "--seconds", "0", "--quiet"});
  const Outcome o = run.Wait(30000);
  ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err;
  EXPECT_EQ(ReadWholeFile(folder_ / "pulse.csv"),
            "cycle,period_ticks,frequency_khz\n1,3300,12.12\n2,3200,12.50\n3,3100,12.90\n"
            "4,3000,13.33\n5,2900,13.79\n6,2800,14.29\n7,2700,14.81\n8,2600,15.38\n"
            "9,2500,16.00\n10,2400,16.67\n11,2300,17.39\n12,0,\n");
  const Texts sent = JournalAfterClose();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "m?"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "z"), 1);
  EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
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
  EXPECT_EQ(a.err, "vornctl: COM3 cannot be opened: " +
                       (bench_.Ports().Folder() / "COM3").string() + " does not exist\n");
}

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
                         (inUse ? " is in use by another program or is not a serial device\n"
                                : ": permission denied (is your user in the dialout group?)\n"));
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(bench_.Sim().JournalTexts().empty()) << "the unit heard nothing";
  }
}

// Ctrl+C (and the other two) end the poll; the unit gets the close exchange; exit 0.
TEST_F(VornctlHeadlessTest, ASignalEndsThePollWithTheCloseExchange) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    bench_.Sim().ClearJournal();
    Vornctl run(folder_, {"--port", "15", "--record", "run.csv"});
    Texts sent;
    for (int waited = 0; std::count(sent.begin(), sent.end(), "m?") < 2 && waited < 20000;
         waited += 10) {
      std::this_thread::sleep_for(milliseconds(10));
      sent = bench_.Sim().JournalTexts();
    }
    ASSERT_EQ(::kill(run.Pid(), sig), 0);
    const Outcome o = run.Wait(15000);
    ASSERT_TRUE(o.Exited(0)) << o.status << " " << o.err;
    sent = JournalAfterClose();
    EXPECT_EQ(Texts(sent.end() - 3, sent.end()), (Texts{"u?", "u9600", "U"}));
    EXPECT_EQ(bench_.Sim().Baud(), 9600);
    EXPECT_GE(ReadCsv(folder_ / "run.csv").size(), 2u);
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
    EXPECT_EQ(o.err.rfind("vornctl: ", 0), 0u) << o.err;
  }
  EXPECT_TRUE(bench_.Sim().JournalTexts().empty());
}

}  // namespace
}  // namespace vorn::panel
