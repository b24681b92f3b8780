// The vorn7q-sim program: it publishes its port, answers on it, and removes the link
// when it is told to end.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_port.h"
#include "sim/hex_writer.h"
#include "tests/support/temp_ports.h"
#include "vorn_version.h"

// Handed to posix_spawn so the child runs with the same environment as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Returns the child's pid, or -1 when posix_spawn fails; callers check for a positive pid before
// signalling it.
pid_t Spawn(const std::vector<std::string>& options) {
  // The program's name first, then its options (appended: gcc 12 takes a string inserted
  // at the front of a vector for an overrun, a false -Warray-bounds).
  std::vector<std::string> args{VORN7Q_SIM_PROGRAM};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // The argv pointers point into args' strings, so args must stay unchanged until posix_spawn has
  // copied them.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, VORN7Q_SIM_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Polls every 10 ms for up to 300 tries, about 3 s. Returns the exit code, -1 when the child ended
// by a signal, or -2 when it had to be killed; an exit with code 2 therefore reads as 2, never as
// a timeout.
int WaitExit(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(milliseconds(10));
  }
  // The blocking waitpid after SIGKILL reaps the child, so no zombie outlives the test.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

TEST(SimProgramTest, PublishesAnswersAndRemovesItsLinkOnSigterm) {
  vorn::testing::TempPorts ports;
  const fs::path link = ports.Folder() / "COM9";
  const pid_t pid =
      Spawn({"--ports", ports.Folder().string(), "--port", "9", "--model", "2", "--quiet"});
  ASSERT_GT(pid, 0);
  // The program publishes its link asynchronously, so the test waits up to about 3 s for it to
  // appear.
  for (int i = 0; i < 300 && !fs::is_symlink(link); ++i)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(fs::read_symlink(link)));
  {
    // The port lives in this block so that it is closed before SIGTERM is sent.
    vorn::PortChoice choice{"9"};
    vorn::SerialPort port(vorn::PanelProfile, choice);
    ASSERT_TRUE(port.OpenPort());
    port.SendBytes("u?\r\n");
    std::string reply;
    // Up to 100 waits of 20 ms, stopping once the six bytes of "9600\r\n" have come.
    for (int i = 0; i < 100 && reply.size() < 6; ++i) {
      if (port.WaitForInput(20)) reply += port.ReceiveBytes(port.BytesWaiting());
    }
    EXPECT_EQ(reply, "9600\r\n");
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A technician's adapter link under the same name: refused, or with --replace borrowed
// for the run and given back when the simulator ends.
TEST(SimProgramTest, NeverTakesAnotherLinkUnlessToldAndThenGivesItBack) {
  vorn::testing::TempPorts ports;
  const fs::path link = ports.Folder() / "COM6";
  const std::string adapter = "/dev/ttyUSB0";
  fs::create_symlink(adapter, link);
  // Exit code 1 is the refusal of a name taken by another link; the adapter's link must stay as it
  // was.
  EXPECT_EQ(WaitExit(Spawn({"--ports", ports.Folder().string(), "--port", "6", "--quiet"})), 1);
  EXPECT_EQ(fs::read_symlink(link).string(), adapter);
  const pid_t pid =
      Spawn({"--ports", ports.Folder().string(), "--port", "6", "--quiet", "--replace"});
  ASSERT_GT(pid, 0);
  // The link is replaced by removing it and making it anew: it may be missing in between.
  std::error_code ec;
  // The loop keeps waiting while the link still names the adapter or cannot be read because it is
  // briefly missing.
  for (int i = 0; i < 300 && (fs::read_symlink(link, ec).string() == adapter || ec); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_NE(fs::read_symlink(link).string(), adapter);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_EQ(fs::read_symlink(link).string(), adapter);
}

TEST(SimProgramTest, HelpAndBadOptions) {
  EXPECT_EQ(WaitExit(Spawn({"--help"})), 0);
  // Exit code 2 for each rejected option: an unaccepted rate, an unknown fault name, and port 16.
  EXPECT_EQ(WaitExit(Spawn({"--rate", "12345"})), 2);
  EXPECT_EQ(WaitExit(Spawn({"--fault", "loud"})), 2);
  EXPECT_EQ(WaitExit(Spawn({"--port", "16"})), 2);
}

TEST(SimProgramTest, VersionPrintsItsVersionLine) {
  // The single quotes keep a program path with spaces whole for the shell that popen runs.
  FILE* out = popen("'" VORN7Q_SIM_PROGRAM "' --version", "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out) != nullptr) text += buf;
  // pclose returns a wait status, so the exit code is read through WIFEXITED and WEXITSTATUS.
  const int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, VORN_VERSION_LINE("vorn7q-sim", VORN_SIM_VERSION) "\n");
}

TEST(SimProgramTest, WriteFirmwareWritesThePracticeFileForTheModelAndStartsNothing) {
  vorn::testing::TempPorts ports;
  const fs::path file = ports.Root() / "practice.hex";
  EXPECT_EQ(WaitExit(Spawn({"--write-firmware", file.string(), "--model", "2", "--ports",
                            ports.Folder().string()})),
            0);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, vorn::sim::PracticeFirmware(vorn::sim::Model::Two));
  // Differing from the TwoC file shows that --model chose the firmware, not a default.
  EXPECT_NE(text, vorn::sim::PracticeFirmware(vorn::sim::Model::TwoC));
  EXPECT_TRUE(fs::is_empty(ports.Folder())) << "no port published";
}

}  // namespace
