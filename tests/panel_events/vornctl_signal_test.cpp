// The vornctl program itself, ended by SIGINT, SIGTERM or SIGHUP while it runs against
// the simulated test set, also with the "Comm Port" dialog open: it ends as the close box
// ends it, the unit and the line back at 9600 baud and no settings written, and then by
// the signal, as a shell expects (130, 143, 129). A second signal during that shutdown
// ends it at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/panel/sim_bench.h"
#include "tests/support/child_environment.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Texts = std::vector<std::string>;

// vornctl started in `folder` (its start-up file's folder) with the three signals at
// their default action, whatever the test runner ignores. `display` names an X display
// to run on instead of the offscreen platform; `program` another build of the window's
// run. `ignoringIntAndTerm` starts it as a script's background job starts: with SIGINT
// and SIGTERM ignored (a shell that ignores them, then becomes the program).
pid_t SpawnPanel(const fs::path& folder, const std::string& display = "",
                 std::string program = VORNCTL_PROGRAM, bool ignoringIntAndTerm = false) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<std::string> env =
      display.empty() ? vorn::testing::EnvironmentWithout({})
                      : vorn::testing::EnvironmentWithout({"QT_QPA_PLATFORM=", "DISPLAY="});
  if (!display.empty()) {
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + display);
  }
  std::vector<char*> envp;
  for (std::string& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attr, &signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
  posix_spawnattr_setsigdefault(&attr, &signals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string ignoring = "trap '' INT TERM; exec \"$0\"";
  char* direct[] = {program.data(), nullptr};
  char* viaShell[] = {shell.data(), dashC.data(), ignoring.data(), program.data(), nullptr};
  char** argv = ignoringIntAndTerm ? viaShell : direct;
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attr, argv, envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The wait status, or -1 when the program is still running after timeoutMs (it is then
// killed).
int WaitStatus(pid_t pid, int timeoutMs) {
  int status = 0;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Where the signal finds the window.
enum class Phase {
  kRunning,         // its modal run, polling
  kCommPortDialog,  // "Comm Port" chosen: the unit left was put back to 9600, the dialog open
};

struct SignalCase {
  int signal;
  Phase phase;
  bool inheritedIgnored = false;  // started with SIGINT and SIGTERM ignored
};

// The signals the process ignores, from /proc (bit N-1 for signal N).
uint64_t IgnoredSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

class VornctlSignalTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    folder_ = bench_.Ports().Root() / "work";
    fs::create_directories(folder_);
    const bool dialog = Where() == Phase::kCommPortDialog;
    pid_ = SpawnPanel(folder_, "", dialog ? COMM_PORT_CHILD_PROGRAM : VORNCTL_PROGRAM,
                      GetParam().inheritedIgnored);
    ASSERT_GT(pid_, 0);
    // Start-up ends with its own "s", at 115200 baud.
    const Texts started = bench_.JournalAtLeast(10, 20000);
    ASSERT_FALSE(started.empty());
    ASSERT_EQ(started.back(), "s");
    ASSERT_EQ(bench_.Sim().Baud(), 115200);
    bench_.Sim().ClearJournal();
  }
  void TearDown() override {
    if (pid_ > 0 && ::kill(pid_, 0) == 0) WaitStatus(pid_, 0);
  }
  Phase Where() const { return GetParam().phase; }

  testing::SimBench bench_{15};
  fs::path folder_;
  pid_t pid_ = -1;
};

TEST_P(VornctlSignalTest, EndsAsTheCloseBoxDoes) {
  const int signal = GetParam().signal;
  if (GetParam().inheritedIgnored) {
    // The program runs: the shell that ignored the two signals has become it, and the
    // kernel names what it ignores (its own handlers are not ignoring).
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe"),
              fs::path(VORNCTL_PROGRAM));
    EXPECT_EQ(IgnoredSignals(pid_) & (1ull << (signal - 1)), 0u)
        << "the window left the inherited ignoring in place";
  }
  if (Where() == Phase::kCommPortDialog) {
    std::ofstream(folder_ / "open-comm-port").put('\n');
    bool shown = false;
    for (int waited = 0; waited < 20000 && !shown; waited += 10) {
      shown = fs::exists(folder_ / "comm-port-dialog");
      std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(shown) << "the port dialog did not show";
  }
  ASSERT_EQ(::kill(pid_, signal), 0);
  const int status = WaitStatus(pid_, 15000);
  pid_ = -1;
  ASSERT_NE(status, -1) << "still running";
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal) << "a shell reports 128 + the signal";

  // The baud-rate exchange back to 9600 came last, once; the poll may have asked before it.
  const auto journal = bench_.Sim().Journal();
  ASSERT_GE(journal.size(), 3u);
  const Texts last = {journal[journal.size() - 3].text, journal[journal.size() - 2].text,
                      journal.back().text};
  EXPECT_EQ(last, (Texts{"u?", "u9600", "U"}));
  EXPECT_EQ(journal.back().baud, 9600) << "the line was back at 9600 for the confirmation";
  EXPECT_EQ(bench_.Sim().Baud(), 9600);
  int rateQueries = 0;
  for (const auto& entry : journal) {
    EXPECT_TRUE(entry.text == "m?" || entry.text.starts_with("u") || entry.text == "U")
        << entry.text;
    rateQueries += entry.text == "u?" ? 1 : 0;
  }
  EXPECT_EQ(rateQueries, 1) << "one close exchange";
  EXPECT_FALSE(fs::exists(folder_ / "VORN_7Q2C.ini")) << "only Quit writes the start-up file";
}

INSTANTIATE_TEST_SUITE_P(EndSignals, VornctlSignalTest,
                         ::testing::Values(SignalCase{SIGINT, Phase::kRunning},
                                           SignalCase{SIGTERM, Phase::kRunning},
                                           SignalCase{SIGHUP, Phase::kRunning},
                                           SignalCase{SIGINT, Phase::kCommPortDialog},
                                           SignalCase{SIGTERM, Phase::kCommPortDialog},
                                           // A script's background job: `kill -INT $!`.
                                           SignalCase{SIGINT, Phase::kRunning, true},
                                           SignalCase{SIGTERM, Phase::kRunning, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& param) {
                           return std::string(sigabbrev_np(param.param.signal)) +
                                  (param.param.phase == Phase::kCommPortDialog ? "_comm_port_dialog"
                                                                               : "") +
                                  (param.param.inheritedIgnored ? "_inherited_ignored" : "");
                         });

// The shutdown waits a second for the line to drain; a second signal then ends the
// program at once, by that signal.
class VornctlSecondSignalTest : public VornctlSignalTest {};

TEST_P(VornctlSecondSignalTest, ASecondSignalDuringTheShutdownEndsAtOnce) {
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  // The exchange is done: the drain's pause has begun.
  for (int waited = 0; waited < 10000; waited += 5) {
    const Texts texts = bench_.Sim().JournalTexts();
    if (!texts.empty() && texts.back() == "U") break;
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_EQ(bench_.Sim().JournalTexts().back(), "U");
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid_, SIGINT), 0);
  const int status = WaitStatus(pid_, 15000);
  pid_ = -1;
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  std::cout
      << "[ measure ] end after the second signal: "
      << std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent).count()
      << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Running, VornctlSecondSignalTest,
                         ::testing::Values(SignalCase{SIGTERM, Phase::kRunning}));

// The X server goes away under the running panel (the display's session ended, the
// server crashed): Qt ends the program, and the unit is put back to 9600 baud on the
// way out, as the close box would.
TEST(VornctlDisplayTest, ALostDisplayStillPutsTheUnitBackTo9600) {
  const char* xvfb = "/usr/bin/Xvfb";
  if (::access(xvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb to stand in for an X server";
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Qt's keyboard set-up on a real X server reads past a string inside libxkbcommon-x11
  // (strndup), which AddressSanitizer reports before the panel gets going. The path under
  // test is the panel's own and runs in the plain build.
  GTEST_SKIP() << "libxkbcommon-x11 trips AddressSanitizer on a real X server";
#endif
#endif
  int number = 90 + ::getpid() % 100;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  const std::string display = ":" + std::to_string(number);
  std::string program = xvfb;
  std::string displayArg = display;
  std::string noTcp = "-nolisten";
  std::string tcp = "tcp";
  char* argv[] = {program.data(), displayArg.data(), noTcp.data(), tcp.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Neither output may be the test's: a server left behind would hold the test's output
  // open and keep its runner waiting.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t server = -1;
  ASSERT_EQ(posix_spawn(&server, xvfb, &quiet, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  // The server ends with the test, also when an assertion ends it early; asked first, so it
  // removes its socket and lock file. A server killed outright leaves them in /tmp: they are
  // removed here when the lock names that server.
  struct EndServer {
    pid_t& pid;
    pid_t started;
    int number;
    ~EndServer() {
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        WaitStatus(pid, 5000);
      }
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      pid_t owner = -1;
      std::ifstream(lock) >> owner;
      if (owner == started) {
        std::error_code ec;
        fs::remove("/tmp/.X11-unix/X" + std::to_string(number), ec);
        fs::remove(lock, ec);
      }
    }
  } endServer{server, server, number};
  for (int waited = 0; waited < 10000 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number));
       waited += 20) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  testing::SimBench bench(15);
  ASSERT_TRUE(bench.Started());
  const fs::path folder = bench.Ports().Root() / "work";
  fs::create_directories(folder);
  const pid_t panel = SpawnPanel(folder, display);
  ASSERT_GT(panel, 0);
  const Texts started = bench.JournalAtLeast(10, 20000);
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.back(), "s");
  bench.Sim().ClearJournal();

  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  server = -1;
  const int status = WaitStatus(panel, 15000);
  ASSERT_NE(status, -1) << "still running without its display";
  EXPECT_TRUE(WIFEXITED(status));
  const Texts journal = bench.Sim().JournalTexts();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(Texts(journal.end() - 3, journal.end()), (Texts{"u?", "u9600", "U"}));
  EXPECT_EQ(bench.Sim().Baud(), 9600);
}

}  // namespace
}  // namespace vorn::panel
