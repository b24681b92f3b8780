// flash from the command line: the real program, run headless (no display, no Qt
// platform) against the simulated test set over a pty, judged by its exit status, its
// two output streams, the unit's memory and the simulator's journal.
#include "updater/cli/flash_cli.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "benchmark/cut_torture.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/child_environment.h"
#include "tests/support/temp_ports.h"
#include "tests/updater/updater_rig.h"
#include "updater/boot_loader.h"
#include "updater/hex_reader.h"
#include "updater/program_unit.h"
#include "updater/update_log.h"

namespace vorn::updater::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ---- The program as a child process ---------------------------------------------------

struct Outcome {
  bool exited = false;
  int exitCode = -1;
  int signal = 0;  // the signal that ended it, 0 when it exited
  std::string out, err;
  double seconds = 0;
};

enum class Input { Null, Terminal };

// flash with these arguments, in the current folder, with the test's XDG_CONFIG_HOME
// (its private ports folder) and without anything that would let Qt reach a display.
class Flash {
 public:
  // `prefix`: the words that start it (vorn::testing::WithoutRootsRights()), if any.
  explicit Flash(const std::vector<std::string>& args, Input input = Input::Null,
                 const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(FLASH_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = vorn::testing::EnvironmentWithoutDisplay();
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    std::string slave;
    if (input == Input::Terminal) {
      // A terminal as a person has it: canonical input with echo, so a code typed at the
      // prompt would come back on the master side unless the program hides it.
      master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      grantpt(master_);
      unlockpt(master_);
      slave = ptsname(master_);
    } else {
      (void)!pipe2(outPipe, O_CLOEXEC);
      (void)!pipe2(errPipe, O_CLOEXEC);
    }
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      if (input == Input::Terminal) {
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
      } else {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
      }
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    if (input == Input::Null) {
      close(outPipe[1]);
      close(errPipe[1]);
      out_ = outPipe[0];
      err_ = errPipe[0];
    }
  }
  ~Flash() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_, master_}) {
      if (fd >= 0) close(fd);
    }
  }
  Flash(const Flash&) = delete;
  Flash& operator=(const Flash&) = delete;

  pid_t Pid() const { return pid_; }

  // What the terminal shows until `text` appears (or 20 s pass).
  std::string TerminalUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (terminal_.find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      bench::ReadAvailable(master_, terminal_, 100);
    }
    return terminal_;
  }
  void Type(const std::string& text) const { (void)!write(master_, text.data(), text.size()); }

  // Collects the output until the program ends (at most 120 s), then its status.
  Outcome Wait() {
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
      if (out_ >= 0) bench::ReadAvailable(out_, o.out, 0);
      if (err_ >= 0) bench::ReadAvailable(err_, o.err, 0);
      if (master_ >= 0) bench::ReadAvailable(master_, terminal_, 0);
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped_ = true;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    for (int fd : {out_, err_}) {
      if (fd >= 0) bench::ReadAvailable(fd, fd == out_ ? o.out : o.err, 200);
    }
    if (master_ >= 0) {
      bench::ReadAvailable(master_, terminal_, 200);
      o.out = terminal_;
    }
    o.exited = WIFEXITED(status);
    o.exitCode = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return o;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_ = -1, err_ = -1, master_ = -1;
  std::string terminal_;
  std::chrono::steady_clock::time_point start_;
};

// ---- Firmware files ------------------------------------------------------------------

// Random program data for file addresses 0 to `bytes` (pages 0, 0xC00, 0x1000, ...).
std::vector<uint8_t> RandomImage(uint32_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> image(bytes);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  return image;
}

constexpr uint32_t kFiveWords = 0x3000;  // pages 0, 0xC00, 0x1000, 0x1400, 0x1800
constexpr uint32_t kUnitsOwnFirstWord = 0x040C00;
constexpr uint32_t kBootLoaderMarker = 0x123456;  // at 0x400, never written
constexpr uint32_t kOldWord = 0x5A5A5A;           // at 2 until a file is written

// The simulated 2C on COM4 of a private ports folder, in an empty current folder.
struct Bench {
  explicit Bench(sim::Options options = {}) : sim(WithJournalHook(std::move(options))) {
    started = sim.Start();
    ports.Link(4, sim.DevicePath());
    sim.SetWord(0, kUnitsOwnFirstWord);
    sim.SetWord(0x400, kBootLoaderMarker);
    sim.SetWord(2, kOldWord);
  }
  sim::Options WithJournalHook(sim::Options o) {
    o.onJournal = [this](const sim::JournalEntry& e) {
      if (onJournal) onJournal(e);
    };
    return o;
  }
  // The unit holds the file's words, apart from its own first word and the boot loader.
  ::testing::AssertionResult Holds(const std::vector<uint8_t>& image,
                                   uint32_t firstWord = kUnitsOwnFirstWord) const {
    if (sim.Word(0) != firstWord) {
      return ::testing::AssertionFailure() << "word 0 is " << std::hex << sim.Word(0);
    }
    if (sim.Word(0x400) != kBootLoaderMarker) return ::testing::AssertionFailure() << "0x400";
    for (uint32_t a = 4; a + 2 < image.size(); a += 4) {
      if (a >= 0x800 && a < 0x1800) continue;
      const uint32_t expected = image[a] | image[a + 1] << 8 | image[a + 2] << 16;
      if (sim.Word(a / 2) != expected) {
        return ::testing::AssertionFailure() << "program address 0x" << std::hex << a / 2;
      }
    }
    return ::testing::AssertionSuccess();
  }
  std::vector<std::string> Writes() const {
    std::vector<std::string> w;
    for (const std::string& t : sim.JournalTexts()) {
      if (t.rfind("03 ", 0) == 0 || t.rfind("07", 0) == 0 || t == "08") w.push_back(t);
    }
    return w;
  }
  std::function<void(const sim::JournalEntry&)> onJournal;  // set before the run starts
  sim::Simulator sim;
  bool started = false;
  vorn::testing::TempPorts ports;
  ScopedEmptyFolder folder;
};

sim::Options Unit(int deviceId = -1, std::vector<std::string> faults = {}) {
  sim::Options o;
  o.model = sim::Model::TwoC;
  o.deviceId = deviceId;
  o.faults = std::move(faults);
  return o;
}

// ---- Arguments and texts -------------------------------------------------------------

TEST(FlashArguments, OptionsAndTheirMistakes) {
  struct Case {
    std::vector<std::string> args;
    ArgumentsEnd end;
    int port;
    std::string file;
    bool yes, verify, quiet;
  };
  const std::vector<Case> cases = {
      {{"--quiet"}, ArgumentsEnd::Run, 4, "", false, true, true},
      {{"--port", "15", "--file", "a.hex", "--yes", "--no-verify"},
       ArgumentsEnd::Run,
       15,
       "a.hex",
       true,
       false,
       false},
      {{"--port=7", "--port", "9"}, ArgumentsEnd::Run, 9, "", false, true, false},
      {{"--port", "0"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--port", "16"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--port", "04x"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--port", "-3"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--port"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--file="}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--quiet=1"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--verbose"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"VORN7QC_V0200.hex"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--port", "x", "--help"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--quiet", "--help", "--port", "x"}, ArgumentsEnd::Help, 4, "", false, true, true},
      {{"--version"}, ArgumentsEnd::Version, 4, "", false, true, false},
      {{"--start-word", "040200"}, ArgumentsEnd::Run, 4, "", false, true, false},
      {{"--start-word=04a1B2"}, ArgumentsEnd::Run, 4, "", false, true, false},
      {{"--start-word", "AABBAA"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--start-word", "04020"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--start-word", "0402000"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--start-word", "04 02 00"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--start-word", "0402G0"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--start-word"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--start-word", "040200", "--force-start-word"},
       ArgumentsEnd::Run,
       4,
       "",
       false,
       true,
       false},
      {{"--force-start-word"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
      {{"--read-start-word", "--port", "5"}, ArgumentsEnd::Run, 5, "", false, true, false},
      {{"--read-start-word", "--start-word", "040200"},
       ArgumentsEnd::Wrong,
       4,
       "",
       false,
       true,
       false},
      {{"--read-start-word", "--file", "a.hex"}, ArgumentsEnd::Wrong, 4, "", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedArguments p = ParseFlashArguments(c.args);
    EXPECT_EQ(p.end, c.end);
    EXPECT_EQ(p.error.empty(), c.end != ArgumentsEnd::Wrong);
    if (c.end == ArgumentsEnd::Wrong) continue;
    EXPECT_EQ(p.options.port, c.port);
    EXPECT_EQ(p.options.file, c.file);
    EXPECT_EQ(p.options.yes, c.yes);
    EXPECT_EQ(p.options.verify, c.verify);
    EXPECT_EQ(p.options.quiet, c.quiet);
  }
  // A mistaken code is never repeated back.
  const ParsedArguments p = ParseFlashArguments({"--code", "WAXEN", "--bogus"});
  EXPECT_EQ(p.end, ArgumentsEnd::Wrong);
  EXPECT_THAT(p.error, Not(HasSubstr("WAXEN")));
  EXPECT_EQ(ParseFlashArguments({"--code=kvat2"}).options.code, "kvat2");
  // Read-back order, as "Start word 04 A1 B2 kept" shows it.
  EXPECT_EQ(ParseFlashArguments({"--start-word=04a1B2"}).options.startWord,
            (StartWord{0x04, 0xA1, 0xB2}));
  EXPECT_FALSE(ParseFlashArguments({}).options.startWord);
}

TEST(FlashArguments, ProgressBarPagesAndBoxLines) {
  EXPECT_EQ(PagesToWrite(0), 1);
  EXPECT_EQ(PagesToWrite(0x17FF), 1);
  EXPECT_EQ(PagesToWrite(0x1800), 2);
  EXPECT_EQ(PagesToWrite(0x2800), 4);  // 0, 0x1800, 0x2000, 0x2800
  EXPECT_EQ(PagesToWrite(0x2ABFE), 1 + (0x2A800 - 0x1800) / 0x800 + 1);
  EXPECT_EQ(ProgressBarLine("Writing", 2, 4),
            "Writing   [###############---------------]  50%  2/4 pages");
  EXPECT_EQ(ProgressBarLine("Verifying", 9, 4),
            "Verifying [##############################] 100%  4/4 pages");
  EXPECT_EQ(ProgressBarLine("Writing", 0, 0),
            "Writing   [------------------------------]   0%  0/1 pages");
  EXPECT_EQ(BoxLine("Processor ID Failure", "VORN Processor ID Read Failure\r\nPress OK to close"),
            "Processor ID Failure: VORN Processor ID Read Failure");
  EXPECT_EQ(BoxLine("Update Not Confirmed", "a\r\nRun the update again.\r\nPress OK to close"),
            "Update Not Confirmed: a Run the update again.");
}

TEST(FlashCommandLine, HelpDocumentsEveryOptionAndWrongArgumentsExit2) {
  vorn::testing::TempPorts ports;  // nothing is opened either way
  {
    Flash f({"--help"});
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 0);
    for (const char* text :
         {"Usage: flash", "--port N", "--file FILE", "--code CODE", "--yes", "--no-verify",
          "--start-word XXXXXX", "--force-start-word", "--read-start-word", "--quiet",
          "Exit status:", "flash.ini", "VORN7QC_V*.hex", "Examples:", "for n in"}) {
      EXPECT_THAT(o.out, HasSubstr(text));
    }
    EXPECT_EQ(o.err, "");
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--port", "0"}, {"--port", "16"}, {"--port=COM4"}, {"--port"}, {"--colour"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Flash f(args);
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_THAT(o.err, ::testing::StartsWith("flash: "));
    EXPECT_THAT(o.err, ::testing::EndsWith("; see flash --help\n"));
    EXPECT_EQ(o.out, "");
  }
}

// The reason in full for each cause a technician meets, and a log row for the run.
TEST(FlashCommandLine, APortThatDoesNotOpenIsAFatalEnd) {
  sim::Simulator unit(Unit());
  ASSERT_TRUE(unit.Start());
  struct Case {
    const char* what;
    std::function<std::string(const vorn::testing::TempPorts&)> set;  // returns the reason
  };
  const std::vector<Case> cases = {
      {"no such entry",
       [](const vorn::testing::TempPorts& p) {
         return (p.Folder() / "COM9").string() + " does not exist: is the adapter plugged in?";
       }},
      {"an adapter unplugged",
       [](const vorn::testing::TempPorts& p) {
         p.Link(9, "/dev/ttyUSB97");
         return std::string(
             "COM9 points at /dev/ttyUSB97, which is not there: is the adapter "
             "plugged in?");
       }},
      {"held by another program",
       [&unit](const vorn::testing::TempPorts& p) {
         p.Link(9, unit.DevicePath());
         return (p.Folder() / "COM9").string() +
                " is in use by another program (is the control panel running?)";
       }},
      {"not a serial device",
       [](const vorn::testing::TempPorts& p) {
         const std::string notes = (p.Root() / "notes.txt").string();
         std::ofstream(notes) << "not a port\n";
         p.Link(9, notes);
         return (p.Folder() / "COM9").string() + " is not a serial device";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::testing::TempPorts ports;  // the folder exists and holds no COM9
    const std::string why = c.set(ports);
    PortChoice choice{"9"};
    SerialPort holder(UpdaterProfile, choice);
    if (std::string(c.what) == "held by another program") {
      ASSERT_TRUE(holder.OpenPort());
    }
    Flash f({"--port", "9"});
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "Failure to find Comm. Port: COM9 cannot be opened: " + why + "\n");
    const auto log = UpdateLogRows(ports);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (std::vector<std::string>{"COM9", "", "", "", "", "", "", "0", "on", "0",
                                                "Failure to find Comm. Port", ""}));
  }
}

// The update log's folder, writable by the user without root's rights a test runs flash
// as, so that its run is logged as any technician's.
void LetOthersLog(const vorn::testing::TempPorts& ports) {
  std::filesystem::create_directories(ports.StateFolder());
  std::filesystem::permissions(ports.StateFolder(), std::filesystem::perms::all);
  vorn::testing::OpenToOtherUsers(ports.StateFolder().parent_path());
}

// A firmware file that cannot be used ends the run before the port is opened: its line on
// standard error, exit 1, nothing sent to the unit (its journal stays empty), nothing
// written; the update log's row names the ending.
TEST(FlashCommandLine, AFileThatCannotBeUsedEndsTheRunBeforeThePortIsOpened) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no such file
    bool readable;
    std::string errorLine;
  };
  const std::string good = HexFile(RandomImage(0x100, 7));
  const Case cases[] = {
      {"gone.hex", std::nullopt, true, "Invalid Hex File: Data File cannot be opened: gone.hex\n"},
      {"locked.hex", good, false, "Invalid Hex File: Data File cannot be opened: locked.hex\n"},
      {"empty.hex", "", true, "Invalid Hex File: Data File holds no program data.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(Unit());
    ASSERT_TRUE(b.started);
    std::vector<std::string> prefix;
    if (c.text) b.folder.Write(c.name, *c.text);
    if (!c.readable) {
      // Root reads any file: the program runs as a user without that right.
      std::filesystem::permissions(b.folder.Path() / c.name, std::filesystem::perms::none);
      vorn::testing::OpenToOtherUsers(b.folder.Path());
      vorn::testing::OpenToOtherUsers(b.ports.Folder());
      LetOthersLog(b.ports);
      prefix = vorn::testing::WithoutRootsRights();
    }
    Flash f({"--file", c.name, "--port", "4"}, Input::Null, prefix);
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, c.errorLine);
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(b.sim.JournalTexts(), ::testing::IsEmpty()) << "the unit heard nothing";
    EXPECT_EQ(b.sim.Word(2), kOldWord);
    const auto log = UpdateLogRows(b.ports);
    ASSERT_EQ(log.size(), 1u);
    ASSERT_GT(log[0].size(), 10u);
    EXPECT_EQ(log[0][10], "Invalid Hex File");
  }
}

// A port another program holds, and one this user may not open (a pty made unreadable;
// as root the program runs as a user without root's rights): exit 1, the reason on
// standard error, nothing sent.
TEST(FlashCommandLine, APortInUseOrRefusedEndsTheRunWithItsReason) {
  for (const bool inUse : {true, false}) {
    SCOPED_TRACE(inUse ? "in use" : "refused");
    Bench b(Unit());
    ASSERT_TRUE(b.started);
    b.folder.Write("VORN7QC_V0200.hex", HexFile(RandomImage(kFiveWords, 8)));
    const std::string device = (b.ports.Folder() / "COM4").string();
    std::optional<SerialPort> holder;
    PortChoice choice{"4"};
    std::vector<std::string> prefix;
    if (inUse) {
      holder.emplace(UpdaterProfile, choice);
      ASSERT_TRUE(holder->OpenPort());
    } else {
      ASSERT_EQ(::chmod(b.sim.DevicePath().c_str(), 0), 0);
      vorn::testing::OpenToOtherUsers(b.folder.Path());
      vorn::testing::OpenToOtherUsers(b.ports.Folder());
      LetOthersLog(b.ports);
      prefix = vorn::testing::WithoutRootsRights();
    }
    Flash f({"--port", "4"}, Input::Null, prefix);
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "Failure to find Comm. Port: COM4 cannot be opened: " + device +
                         (inUse ? " is in use by another program (is the control panel running?)\n"
                                : ": permission denied (is your user in the dialout group?)\n"));
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(b.sim.JournalTexts(), ::testing::IsEmpty()) << "the unit heard nothing";
    EXPECT_EQ(b.sim.Word(2), kOldWord);
  }
}

// ---- Updates --------------------------------------------------------------------------

TEST(FlashCommandLine, UpdatesA2cByTheFileChoiceHeadless) {
  Bench b(Unit());
  ASSERT_TRUE(b.started);
  const auto newer = RandomImage(kFiveWords, 1), older = RandomImage(kFiveWords, 2);
  b.folder.Write("VORN7QC_V0200.hex", HexFile(newer));
  b.folder.Write("VORN7QC_V0110.hex", HexFile(older));
  Flash f({"--port", "4"});
  const Outcome o = f.Wait();
  std::printf("update of 5 pages from the command line: %.1f s\n", o.seconds);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, ::testing::StartsWith("Detecting Unit Type\nFound VORN7Q_2C\n"));
  EXPECT_THAT(o.out, HasSubstr("\nProcess Data File:  VORN7QC_V0200.hex\n"));
  EXPECT_THAT(o.out, ::testing::EndsWith("\nResetting Processor\nProgramming Completed\n"));
  EXPECT_TRUE(b.Holds(newer));
  EXPECT_FALSE(b.sim.InBootLoader());
  // The update log: which unit got which file, and how it ended.
  EXPECT_THAT(UpdateLogRows(b.ports),
              ::testing::ElementsAre(std::vector<std::string>{
                  "COM4", "identify", "VORN7Q_2C", "0x0063", "PIC24HJ128GP510", "VORN7QC_V0200.hex",
                  "0200", "5", "on", "0", "Programming Completed", "040C00"}));
}

// The simulator's practice file, given by name, updates each model as a real file does:
// page 0 (the unit's own jump kept), the two pages after the boot loader, its one
// configuration group.
TEST(FlashCommandLine, ThePracticeFirmwareUpdatesEachSimulatedModel) {
  const struct {
    sim::Model model;
    const char* found;  // the detection's line: the 2C answers, the others by their memory
    uint32_t number;    // in the upper byte of each application word
  } models[] = {{sim::Model::One, "Found VORN7Q_1", 1},
                {sim::Model::Two, "Found VORN7Q_2", 2},
                {sim::Model::TwoC, "Found VORN7Q_2C", 3}};
  for (const auto& m : models) {
    SCOPED_TRACE(sim::ModelName(m.model));
    // The unit as it leaves the factory: its own jump and, for 1 and 2, its signature.
    sim::Options options;
    options.model = m.model;
    sim::Simulator unit(options);
    ASSERT_TRUE(unit.Start());
    vorn::testing::TempPorts ports;
    ports.Link(15, unit.DevicePath());
    ScopedEmptyFolder folder;
    const uint32_t ownFirstWord = unit.Word(0);
    const uint32_t signatureWord = unit.Word(0x400);
    folder.Write("practice.hex", sim::PracticeFirmware(m.model));
    Flash f({"--port", "15", "--file", "practice.hex"});
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_THAT(o.out, HasSubstr(std::string("\n") + m.found + "\n"));
    EXPECT_THAT(o.out, HasSubstr("\nProcess Data File:  practice.hex\n"));
    EXPECT_THAT(o.out, HasSubstr("\nProcessing Configuration : 000C\n"));
    EXPECT_THAT(o.out, ::testing::EndsWith("\nProgramming Completed\n"));
    EXPECT_EQ(unit.Word(0), ownFirstWord);
    EXPECT_EQ(unit.Word(0x400), signatureWord);
    for (uint32_t address : {0xC00u, 0xC02u, 0x13FEu}) {
      EXPECT_EQ(unit.Word(address), m.number << 16 | address) << std::hex << address;
    }
    const auto config = unit.ConfigGroups();
    EXPECT_EQ((std::array<uint8_t, 3>{config[9], config[10], config[11]}),
              (std::array<uint8_t, 3>{0x00, 0xE7, 0x00}));
    EXPECT_THAT(UpdateLogRows(ports), ::testing::ElementsAre(::testing::Contains("practice.hex")));
  }
}

TEST(FlashCommandLine, AGivenFileWinsOverTheFileChoiceAndQuietPrintsOnlyTheLastLine) {
  Bench b(Unit());
  ASSERT_TRUE(b.started);
  const auto chosen = RandomImage(kFiveWords, 3);
  b.folder.Write("VORN7QC_V0200.hex", HexFile(RandomImage(kFiveWords, 4)));
  b.folder.Write("bench.hex", HexFile(chosen));
  Flash f({"--file", "bench.hex", "--quiet"});  // port 4 by default
  const Outcome o = f.Wait();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "Programming Completed\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(b.Holds(chosen));
}

TEST(FlashCommandLine, AUnitInItsBootLoaderNeedsItsCode) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errorLine;  // "" for none
  };
  const std::vector<Case> cases = {
      {{"--code", "waxen"}, 0, ""},
      // Standard input is not a terminal: nobody to ask.
      {{"--port", "4"},
       1,
       "Maintenance Password: the unit is in its boot loader; give its maintenance code with "
       "--code, or run flash at a terminal to type it.\n"},
      {{"--code", "WAXEM"},
       1,
       "Maintenance Password: the code given with --code is not a maintenance code (see "
       "flash.ini).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Bench b(Unit());
    ASSERT_TRUE(b.started);
    b.sim.EnterBootLoader();
    const auto image = RandomImage(kFiveWords, 5);
    b.folder.Write("VORN7QC_V0300.hex", HexFile(image));
    Flash f(c.args);
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.err, c.errorLine);
    for (const char* code : {"waxen", "WAXEN", "WAXEM"}) {
      EXPECT_THAT(o.out + o.err, Not(HasSubstr(code)));
    }
    if (c.exitCode == 0) {
      EXPECT_THAT(o.out, HasSubstr("\nFound VORN7Q_2C\n"));
      EXPECT_TRUE(b.Holds(image));
    } else {
      EXPECT_TRUE(b.Writes().empty()) << ::testing::PrintToString(b.Writes());
      EXPECT_EQ(b.sim.Word(2), kOldWord);
      EXPECT_TRUE(b.sim.InBootLoader());
    }
  }
}

TEST(FlashCommandLine, FatalEndsExit1WithTheirBoxOnStandardError) {
  struct Case {
    const char* what;
    sim::Options unit;
    std::string fileName, fileText;
    std::string errorLine;
    bool nothingWritten;
  };
  const std::string good = HexFile(RandomImage(0x100, 6));
  std::string corrupt = good;
  corrupt[corrupt.find("\r\n:10002") + 12] ^= 1;  // line 4: a digit changed, checksum wrong
  const std::vector<Case> cases = {
      {"corrupt file", Unit(), "VORN7QC_V0200.hex", corrupt,
       "Invalid Hex File: Data File is corrupt at line 4. The unit stays in its boot loader: run "
       "flash again with --code CODE --file FILE.\n",
       true},
      {"processor not identified", Unit(0x0042), "VORN7QC_V0200.hex", good,
       "Processor ID Failure: VORN Processor ID Read Failure\n", true},
      {"no file for the model", Unit(), "VORN7Q2_V0200.hex", good, "", true},
      {"pages not acknowledged", Unit(-1, {"noack"}), "VORN7QC_V0200.hex", good,
       "Update Not Confirmed: The update is not confirmed: the VORN Unit did not acknowledge "
       "every page and configuration group. Run flash again.\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b(c.unit);
    ASSERT_TRUE(b.started);
    b.folder.Write(c.fileName, c.fileText);
    Flash f({"--port", "4"});
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 1);
    if (!c.errorLine.empty()) {
      EXPECT_EQ(o.err, c.errorLine);
    } else {
      EXPECT_THAT(o.err, HasSubstr("Select Hex File To Load: no firmware file VORN7QC_V*.hex for "
                                   "the VORN7Q_2C in "));
    }
    if (c.nothingWritten) {
      for (const std::string& w : b.Writes()) EXPECT_THAT(w, Not(::testing::StartsWith("03 ")));
      EXPECT_EQ(b.sim.Word(2), kOldWord);
    }
    // A refused file is logged with the box that refused it.
    const auto log = UpdateLogRows(b.ports);
    ASSERT_EQ(log.size(), 1u);
    if (std::string(c.what) == "corrupt file") {
      EXPECT_EQ(log[0], (std::vector<std::string>{"COM4", "identify", "VORN7Q_2C", "0x0063",
                                                  "PIC24HJ128GP510", "VORN7QC_V0200.hex", "0200",
                                                  "0", "on", "0", "Invalid Hex File", "040C00"}));
    }
  }
}

// A page that reads back wrong after its rewrites ends the run there: exit 1, the box on
// standard error naming the word, and nothing past the read-back reaches the unit.
TEST(FlashCommandLine, AVerifyFailureExits1AndLeavesTheUnitInItsBootLoader) {
  Bench b(Unit(-1, {"flip:1"}));  // every page written gets one wrong bit
  ASSERT_TRUE(b.started);
  const auto image = RandomImage(kFiveWords, 10);
  b.folder.Write("VORN7QC_V0200.hex", HexFile(image));
  Flash f({"--port", "4"});
  const Outcome o = f.Wait();
  EXPECT_EQ(o.exitCode, 1);

  // Page 0 holds one wrong word now (each rewrite mended the bit before and broke
  // another); word 0 is the unit's own and is never flipped.
  auto fileWord = [&](uint32_t w) {
    return static_cast<uint32_t>(image[4 * w] | image[4 * w + 1] << 8 | image[4 * w + 2] << 16);
  };
  uint32_t wrong = 1;
  while (wrong < 0x200 && b.sim.Word(2 * wrong) == fileWord(wrong)) ++wrong;
  ASSERT_LT(wrong, 0x200u);
  EXPECT_EQ(o.err, "Verify Failed: Program Memory Bank &H000000, word " + std::to_string(wrong) +
                       ": wrote " + Hex(fileWord(wrong), 6) + ", read " +
                       Hex(b.sim.Word(2 * wrong), 6) +
                       ". The unit stays in its boot loader: run flash again with --code CODE.\n");
  EXPECT_THAT(o.out, Not(HasSubstr("Programming Completed")));

  // Five pages and two rewrites of page 0; no configuration group, no reset.
  const std::vector<std::string> writes = b.Writes();
  EXPECT_EQ(writes.size(), 7u) << ::testing::PrintToString(writes);
  for (const std::string& w : writes) EXPECT_THAT(w, ::testing::StartsWith("03 "));
  EXPECT_THAT(std::vector<std::string>(writes.end() - 2, writes.end()),
              ::testing::Each(::testing::StartsWith("03 00 00 00 ")));
  EXPECT_TRUE(b.sim.InBootLoader());
  EXPECT_EQ(b.sim.Word(0), kUnitsOwnFirstWord);
}

// The read-back is the verification: with --no-verify no page is read after the writes
// (page 0 is read once before them, for the unit's own first word).
TEST(FlashCommandLine, NoVerifyReadsNoPageBackAfterTheWrites) {
  struct Case {
    std::vector<std::string> args;
    size_t readsAfterWrites;
  };
  const std::vector<Case> cases = {
      {{"--port", "4"}, 5},
      {{"--port", "4", "--no-verify"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Bench b(Unit());
    ASSERT_TRUE(b.started);
    const auto image = RandomImage(kFiveWords, 11);
    b.folder.Write("VORN7QC_V0200.hex", HexFile(image));
    Flash f(c.args);
    const Outcome o = f.Wait();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_THAT(o.out, ::testing::EndsWith("\nProgramming Completed\n"));
    EXPECT_TRUE(b.Holds(image));

    const std::vector<std::string> journal = b.sim.JournalTexts();
    const auto firstWrite = std::find_if(journal.begin(), journal.end(), [](const std::string& t) {
      return t.rfind("03 ", 0) == 0;
    });
    ASSERT_NE(firstWrite, journal.end());
    EXPECT_EQ(std::count_if(journal.begin(), firstWrite,
                            [](const std::string& t) { return t == "02 00 00 00"; }),
              1);
    EXPECT_EQ(static_cast<size_t>(
                  std::count_if(firstWrite, journal.end(),
                                [](const std::string& t) { return t.rfind("02 ", 0) == 0; })),
              c.readsAfterWrites);
    // Configuration and reset follow either way.
    EXPECT_EQ(journal.back(), "08");
  }
}

// ---- After an interrupted update ------------------------------------------------------

// One run of flash and what it leaves: its exit status, texts of its output, and what
// reached the unit during it.
struct Run {
  bool afterPowerCycle;  // the unit's powercycle fault has struck before this run
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> says;  // each somewhere in standard output or error
  size_t pages;                   // page writes the unit completed during the run
  bool configurationAndReset;
};

struct Journey {
  const char* what;
  sim::Options unit;
  bool inBootLoader;     // the unit starts there (an update was cut off between pages)
  std::string fileName;  // the one firmware file in the folder, "" for none
  std::vector<Run> runs;
  uint32_t firstWord;  // after the last run, when it completed
  // The unit's replies have late tails: a run whose program read the first probe's reply
  // late, tail included (a loaded machine), takes the unit for one in its application
  // and cannot tell its model. Such a run must end with nothing written and the unit
  // still in its boot loader; the technician's next try (up to two) is then the run.
  bool probeMayMeetTail = false;
};

// The runs of the journey one after another on the same unit; returns their outcomes.
std::vector<Outcome> Travel(const Journey& j, const std::vector<uint8_t>& image) {
  SCOPED_TRACE(j.what);
  std::vector<Outcome> outcomes;
  Bench b(j.unit);
  EXPECT_TRUE(b.started);
  if (!b.started) return outcomes;
  if (j.inBootLoader) b.sim.EnterBootLoader();
  if (!j.fileName.empty()) b.folder.Write(j.fileName, HexFile(image));
  for (size_t n = 0; n < j.runs.size(); ++n) {
    const Run& r = j.runs[n];
    SCOPED_TRACE("run " + std::to_string(n + 1) + ": " + ::testing::PrintToString(r.args));
    if (r.afterPowerCycle) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (b.sim.PowerCycles() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(b.sim.PowerCycles(), 1) << "switched off and on";
      if (b.sim.PowerCycles() == 0) return outcomes;
    } else {
      EXPECT_EQ(b.sim.PowerCycles(), 0) << "the power cycle came too early";
    }
    b.sim.ClearJournal();
    Outcome tried = Flash(r.args).Wait();
    for (int retry = 0; j.probeMayMeetTail && retry < 2 && tried.exitCode == 1 &&
                        tried.out.find("\nResetting Unit\n") != std::string::npos;
         ++retry) {
      SCOPED_TRACE("the first probe met a tail: " + tried.out);
      EXPECT_TRUE(b.Writes().empty()) << ::testing::PrintToString(b.Writes());
      EXPECT_TRUE(b.sim.InBootLoader());
      b.sim.ClearJournal();
      tried = Flash(r.args).Wait();
    }
    const Outcome& o = outcomes.emplace_back(std::move(tried));
    EXPECT_EQ(o.exitCode, r.exitCode) << o.out << o.err;
    for (const std::string& text : r.says) EXPECT_THAT(o.out + o.err, HasSubstr(text));
    const std::vector<std::string> writes = b.Writes();
    const size_t pages = static_cast<size_t>(std::count_if(
        writes.begin(), writes.end(), [](const std::string& w) { return w.rfind("03 ", 0) == 0; }));
    EXPECT_EQ(pages, r.pages) << ::testing::PrintToString(writes);
    EXPECT_EQ(!writes.empty() && writes.back() == "08", r.configurationAndReset);
    // A run that does not complete leaves the unit in its boot loader, ready for the next.
    EXPECT_EQ(b.sim.InBootLoader(), r.exitCode != 0);
    if (r.exitCode == 0) {
      EXPECT_TRUE(b.Holds(image, j.firstWord));
    }
  }
  return outcomes;
}

sim::Options Pending(uint32_t programAddress, int dataBytes, std::vector<std::string> faults = {}) {
  sim::Options o = Unit(-1, std::move(faults));
  o.pending = sim::PendingWrite{programAddress, dataBytes};
  return o;
}

// Each case an interrupted update or a mistaken choice leaves, run as a technician runs
// flash: what the run says, what reaches the unit, and what the unit holds afterwards.
// No run that leaves the unit unable to reach its boot loader, or half-written, exits 0.
TEST(FlashCommandLine, AfterAnInterruptedUpdateEachRunSaysTheNextStep) {
  const auto image = RandomImage(kFiveWords, 12);
  const std::string cancelled =
      "Invalid file: Warning! You have selected a file that may be incompatible. Press OK to "
      "continue. (answered Cancel: give --yes to answer OK)";
  const std::vector<Journey> journeys = {
      // The held page is finished with filler 0x01 before anything else goes out, and then
      // written from the file with the rest: no power cycle.
      {"a page at 0x0C00 cut off: finished with filler, then written from the file",
       Pending(0xC00, 1000),
       false,
       "VORN7QC_V0200.hex",
       {{false,
         {"--code", "WAXEN"},
         0,
         {"\nThe unit finished an update that was cut off earlier", "\nProgramming Completed\n"},
         6,  // the held page, completed, and the file's five
         true}},
       kUnitsOwnFirstWord},
      {"page 0 cut off and completed by the next run's bytes",
       Pending(0, 1530),
       false,
       "VORN7QC_V0200.hex",
       {{false,
         {"--code", "WAXEN"},
         1,
         {"Invalid Start Word: Keep the unit switched on. The unit's start word reads AA BB AA, "
          "which is not a jump to its boot loader: page 0 may have been damaged by an "
          "interrupted update. Nothing was written. Read the start word of a good unit of the "
          "same model with flash --read-start-word, then run flash again with --start-word and "
          "that word.\n"},
         1,  // the cut page, completed
         false},
        {false,
         {"--code", "WAXEN", "--start-word", "040200"},
         0,
         {"\nStart word 04 02 00 written\n", "\nProgramming Completed\n"},
         5,
         true}},
       0x040200},
      {"found in its boot loader with no firmware file",
       Unit(),
       true,
       "",
       {{false,
         {"--code", "WAXEN"},
         1,
         {"No Firmware Written: No firmware was written. The unit stays in its boot loader: "
          "run flash again with --code CODE --file FILE.\n"},
         0,
         false}},
       kUnitsOwnFirstWord},
      {"another model's file",
       Unit(),
       false,
       "VORN7Q1_V0300.hex",
       {{false,
         {"--file", "VORN7Q1_V0300.hex"},
         1,
         {"\nVORN7Q1_V0300.hex is named for a VORN7Q_1, not a VORN7Q_2C.\n", cancelled},
         0,
         false},
        {false,
         {"--file", "VORN7Q1_V0300.hex", "--yes", "--code", "WAXEN"},
         0,
         {"(answered OK: --yes)", "\nProgramming Completed\n"},
         5,
         true}},
       kUnitsOwnFirstWord},
      {"the code for a VORN7Q_2 on a 2C in its boot loader",
       Unit(),
       true,
       "VORN7Q2_V0200.hex",
       {{false,
         {"--code", "KVAT2"},
         1,
         {"\nFound VORN7Q_2\nThe memory signature matches no model's.\n", cancelled},
         0,
         false},
        {false,
         {"--code", "KVAT2", "--yes"},
         0,
         {"\nProcess Data File:  VORN7Q2_V0200.hex\n", "\nProgramming Completed\n"},
         5,
         true}},
       kUnitsOwnFirstWord},
      {"a unit that stops acknowledging",
       Unit(-1, {"noack"}),
       false,
       "VORN7QC_V0200.hex",
       {{false,
         {"--port", "4"},
         1,
         {"\nThe unit stopped acknowledging after Program Memory Bank &H000000; it stays in its "
          "boot loader: run flash again with --code CODE.\nUpdate Not Confirmed: The unit stopped "
          "acknowledging after Program Memory Bank &H000000; it stays in its boot loader: run "
          "flash again with --code CODE.\n"},
         3,
         false}},
       kUnitsOwnFirstWord},
  };
  for (const Journey& j : journeys) Travel(j, image);
}

// ---- Held requests: what a cut left, what the next run has ----------------------------

// The file a cut update was writing, and the next run's: program data for pages 0, 0xC00
// to 0x1800, and configuration words for groups 0, 1, 3, 4 and 5 (2, 6 and 7 it leaves
// alone).
constexpr int kFileGroups[] = {0, 1, 3, 4, 5};
struct HeldFile {
  std::vector<uint8_t> image = RandomImage(kFiveWords, 21);
  std::array<uint8_t, 24> groups{};  // as the boot loader takes them: upper, low, high
  std::string hex;                   // with the configuration
  std::string hexWithoutConfig;
  HeldFile() {
    for (int g = 0; g < 8; ++g) {
      groups[3 * g] = 0x01;  // leave alone
      groups[3 * g + 1] = groups[3 * g + 2] = 0xCD;
    }
    uint32_t upper = 0;
    const std::string data = sim::HexData(0, image, upper);
    std::string config = sim::UpperRecord(kConfigUpperAddress) + "\r\n";
    for (int g : kFileGroups) {
      const int low = 0x10 + g, high = 0x80 + g;
      config += sim::HexRecord(0, 4 * static_cast<uint32_t>(g), {low, high, 0, 0}) + "\r\n";
      groups[3 * g] = 0x00;
      groups[3 * g + 1] = static_cast<uint8_t>(low);
      groups[3 * g + 2] = static_cast<uint8_t>(high);
    }
    hex = data + config + std::string(kEndRecord) + "\r\n";
    hexWithoutConfig = data + std::string(kEndRecord) + "\r\n";
  }
  // Page 0 as the cut update sent it: the unit's own start word, then the file's words.
  std::string PageZero() const {
    std::string page;
    for (int j = 0; j < 512; ++j) {
      for (int b = 0; b < 3; ++b) {
        page.push_back(
            static_cast<char>(j == 0 ? (kUnitsOwnFirstWord >> (8 * b)) & 0xFF : image[4 * j + b]));
      }
    }
    return page;
  }
  // The unit's configuration once mended: the file's groups, the others its own (FF).
  std::string Mended() const {
    std::string c;
    for (int g = 0; g < 8; ++g) {
      c += groups[3 * g] == 0x01 ? std::string(3, '\xFF')
                                 : std::string(groups.begin() + 3 * g, groups.begin() + 3 * g + 3);
    }
    return c;
  }
  // As a write cut after `bytes` of its 24 and finished with filler 0x01 leaves it: the
  // groups before the cut as the file has them, the cut group completed with 0x01, every
  // later one left alone.
  std::string CutAndFilled(int bytes) const {
    std::string c;
    for (int g = 0; g < 8; ++g) {
      std::string group(3, '\x01');
      for (int i = 0; i < 3 && 3 * g + i < bytes; ++i)
        group[i] = static_cast<char>(groups[3 * g + i]);
      c += group[0] == '\x01' ? std::string(3, '\xFF') : group;
    }
    return c;
  }
};

// The simulated unit's boot loader holding a request of an update that was cut off
// (configuration after N of its 24 group bytes, or a page after N data bytes, with the
// bytes the cut update sent), and one run of flash with what the technician has: the
// file and the code, no file, no code, another model's file, a file without
// configuration words. Afterwards: the exit status, the ending's words, the unit's
// configuration and memory; then the step the ending names is carried out and must
// complete the unit. No group the file leaves alone is ever written, and no ending
// advises a power cycle.
TEST(FlashCommandLine, HeldStatesAndWhatTheNextRunHasTable) {
  const HeldFile file;
  const std::vector<std::string> code = {"--code", "WAXEN"};
  const std::string keepOn = "Keep the unit switched on.";
  enum class Has { FileAndCode, NoFile, NoCode, OtherModelsFile, FileWithoutConfig };
  struct Case {
    const char* what;
    sim::PendingWrite held;
    Has has;
    int exitCode;
    std::vector<std::string> says;  // each in standard output or error
    std::string configAfter;        // the 24 group bytes the unit holds afterwards
    uint32_t firstWord;             // word 0 afterwards
    std::vector<std::string> mend;  // the arguments the ending named (empty: completed)
  };
  const std::string finished = "The unit finished an update that was cut off earlier";
  const auto config = [&file](int bytes) {
    return sim::PendingWrite{0, bytes, true, std::string(file.groups.begin(), file.groups.end())};
  };
  const auto page = [&file](uint32_t address, int bytes) {
    return sim::PendingWrite{address, bytes, false,
                             address == 0 ? file.PageZero() : std::string(1536, '\x5A')};
  };
  const std::vector<Case> cases = {
      {"configuration cut inside group 5, the file and the code: mended in one run",
       config(16),
       Has::FileAndCode,
       0,
       {finished, "\nStart word 04 0C 00 kept\n", "\nProgramming Completed\n"},
       file.Mended(),
       kUnitsOwnFirstWord,
       {}},
      {"configuration cut before group 6, which the file leaves alone; no code",
       config(18),
       Has::NoCode,
       1,
       {finished, "Maintenance Password: " + keepOn,
        "the rest of an update that was cut off: run flash again with --code CODE."},
       file.CutAndFilled(18),
       kUnitsOwnFirstWord,
       code},
      {"configuration cut inside group 4, no firmware file: the log's file is named",
       config(13),
       Has::NoFile,
       1,
       {finished,
        "No Firmware Written: " + keepOn +
            " No firmware was written. The unit stays "
            "in its boot loader: run flash again with --code CODE --file VORN7QC_V0100.hex."},
       file.CutAndFilled(13),
       kUnitsOwnFirstWord,
       {"--code", "WAXEN", "--file", "VORN7QC_V0200.hex"}},
      {"configuration cut inside group 5, another model's file: Cancel",
       config(17),
       Has::OtherModelsFile,
       1,
       {finished, "(answered Cancel: give --yes to answer OK)",
        keepOn + " The unit stays in its boot loader: run flash again with --code CODE --file "
                 "FILE."},
       file.CutAndFilled(17),
       kUnitsOwnFirstWord,
       {"--code", "WAXEN", "--file", "VORN7QC_V0200.hex"}},
      {"configuration cut inside group 3, a file without configuration words",
       config(10),
       Has::FileWithoutConfig,
       1,
       {finished,
        "No Configuration In File: " + keepOn +
            " VORN7QC_V0200.hex holds no "
            "configuration words",
        "run flash again with --code CODE --file FILE."},
       file.CutAndFilled(10),
       kUnitsOwnFirstWord,
       {"--code", "WAXEN", "--file", "config.hex"}},
      {"page 0 cut after 1,530 bytes, the file and the code",
       page(0, 1530),
       Has::FileAndCode,
       0,
       {finished, "\nStart word 04 0C 00 kept\n", "\nProgramming Completed\n"},
       file.Mended(),
       kUnitsOwnFirstWord,
       {}},
      {"page 0 cut after 1,530 bytes, no code",
       page(0, 1530),
       Has::NoCode,
       1,
       {finished, "Maintenance Password: " + keepOn, "run flash again with --code CODE."},
       std::string(24, '\xFF'),
       kUnitsOwnFirstWord,
       code},
      {"page 0 cut after 2 bytes: its start word is the filler's",
       page(0, 2),
       Has::FileAndCode,
       1,
       {finished, "Invalid Start Word: " + keepOn + " The unit's start word reads 01 0C 00",
        "run flash again with --start-word"},
       std::string(24, '\xFF'),
       0x010C00,
       {"--code", "WAXEN", "--start-word", "040C00"}},
      {"a page at 0x0C00 cut after 1,000 bytes, the file and the code",
       page(0xC00, 1000),
       Has::FileAndCode,
       0,
       {finished, "\nProgramming Completed\n"},
       file.Mended(),
       kUnitsOwnFirstWord,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Options o = Unit();
    o.pending = c.held;
    Bench b(o);
    ASSERT_TRUE(b.started);
    std::vector<std::string> args = code;
    switch (c.has) {
      case Has::FileAndCode:
        b.folder.Write("VORN7QC_V0200.hex", file.hex);
        break;
      case Has::NoFile: {
        // An earlier update of this model, as the log records it.
        std::filesystem::create_directories(b.ports.StateFolder());
        std::ofstream(b.ports.StateFolder() / "updates.csv")
            << kUpdateLogHeader << "\n"
            << "2026-12-13T10:41:07.042+01:00,COM4,identify,VORN7Q_2C,0x0063,PIC24HJ128GP510,"
               "VORN7QC_V0100.hex,0100,5,on,0,Programming Completed,21.0,040C00\n";
        break;
      }
      case Has::NoCode:
        b.folder.Write("VORN7QC_V0200.hex", file.hex);
        args = {"--port", "4"};
        break;
      case Has::OtherModelsFile:
        b.folder.Write("VORN7Q1_V0300.hex", file.hex);
        args = {"--code", "WAXEN", "--file", "VORN7Q1_V0300.hex"};
        break;
      case Has::FileWithoutConfig:
        b.folder.Write("VORN7QC_V0200.hex", file.hexWithoutConfig);
        break;
    }
    const Outcome out = Flash(args).Wait();
    EXPECT_EQ(out.exitCode, c.exitCode) << out.out << out.err;
    for (const std::string& text : c.says) EXPECT_THAT(out.out + out.err, HasSubstr(text));
    EXPECT_THAT(out.out + out.err, Not(HasSubstr("off and on")));
    const auto groups = b.sim.ConfigGroups();
    EXPECT_EQ(HexBytes(std::string(groups.begin(), groups.end())), HexBytes(c.configAfter));
    EXPECT_EQ(b.sim.Word(0), c.firstWord);
    EXPECT_EQ(b.sim.InBootLoader(), c.exitCode != 0);
    if (c.exitCode == 0) {
      EXPECT_TRUE(b.Holds(file.image));
    }
    if (c.mend.empty()) continue;
    // The step the ending named, with what it asks for.
    b.folder.Write("VORN7QC_V0200.hex", file.hex);
    b.folder.Write("config.hex", file.hex);
    const Outcome mended = Flash(c.mend).Wait();
    EXPECT_EQ(mended.exitCode, 0) << mended.out << mended.err;
    const auto after = b.sim.ConfigGroups();
    EXPECT_EQ(HexBytes(std::string(after.begin(), after.end())), HexBytes(file.Mended()));
    EXPECT_TRUE(b.Holds(file.image));
  }
}

// The journal as the journal table compares it: the application's commands as sent,
// then every entry from the first request of the boot loader's own (page read, page
// write, identification) on.
std::vector<std::string> RunsRequests(const std::vector<std::string>& journal) {
  static const std::set<std::string> kCommands = {"i?", "u?", "u9600", "U", "s", "~"};
  std::vector<std::string> kept;
  bool boot = false;
  for (const std::string& t : journal) {
    boot = boot || t.rfind("02 ", 0) == 0 || t.rfind("03 ", 0) == 0 || t == "09";
    if (boot || kCommands.count(t) != 0) kept.push_back(t);
  }
  return kept;
}

// The unit as an earlier run or another program left it, and one run of flash: what it
// says, what reaches the unit byte for byte (the simulator's journal, in order), and what
// the unit holds afterwards.
TEST(FlashCommandLine, HeldRequestsStartWordsAndRatesJournalTable) {
  const auto image = RandomImage(kFiveWords, 14);
  const std::string held = std::string("\n") + kHeldRequestFinished + "\n";
  const auto rate = [](int baud) {
    sim::Options o = Unit();
    o.startBaud = baud;
    return o;
  };
  struct Case {
    const char* what;
    sim::Options unit;
    bool file;      // the 2C's firmware file in the folder
    bool recorded;  // the update log (an older file, without the column's header) holds
                    // a good word for the 2C
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> says;
    // What the unit took as requests: the application's commands, then every boot-loader
    // request from the run's first own one on. Bytes at the wrong rate (their noise and
    // the garbage it decodes to) are left out: how they split depends on the machine.
    std::vector<std::string> journal;
    uint32_t firstWord;  // word 0 afterwards
    bool inBootLoader;   // afterwards
  };
  const std::vector<Case> cases = {
      {"the filler completes a held page 0: no power cycle advised, the word not kept",
       Pending(0, 1535),
       true,
       false,
       {"--code", "WAXEN"},
       1,
       {held,
        "Invalid Start Word: Keep the unit switched on. The unit's start word reads AA BB AA, "
        "which is not a jump to its boot loader: page 0 may have been damaged by an "
        "interrupted update. Nothing was written. Read the start word of a good unit of the "
        "same model with flash --read-start-word, then run flash again with --start-word and "
        "that word.\n"},
       {"03 00 00 00 +1536 crc32=C78F0747", "01 ...", "09", "02 00 04 00", "09", "02 00 00 00"},
       0xAABBAA,
       true},
      {"the same with a good word in the log: named with its --start-word",
       Pending(0, 1535),
       true,
       true,
       {"--code", "WAXEN"},
       1,
       {held,
        "Nothing was written. The last good start word of a VORN7Q_2C: 04 02 00, read from "
        "this model on 2026-12-13 10:41 (flash --start-word 040200). Write it?\n"},
       {"03 00 00 00 +1536 crc32=C78F0747", "01 ...", "09", "02 00 04 00", "09", "02 00 00 00"},
       0xAABBAA,
       true},
      {"a given word never replaces a good one silently",
       Unit(),
       true,
       false,
       {"--start-word", "040000"},
       2,
       {"Start Word Differs: The unit's start word reads 04 0C 00, a jump to its boot loader, "
        "not the 04 00 00 given: nothing was written, and the unit stays in its boot loader."},
       {"i?", "~", "~", "09", "02 00 00 00"},
       kUnitsOwnFirstWord,
       true},
      {"unless forced, and then it says written",
       Unit(),
       true,
       false,
       {"--start-word", "040000", "--force-start-word"},
       0,
       {"\nStart word 04 00 00 written\n", "\nProgramming Completed\n"},
       {"i?",
        "~",
        "~",
        "09",
        "02 00 00 00",
        "03 00 00 00 +1536 crc32=DA00131F",
        "03 00 0C 00 +1536 crc32=8AE9D56A",
        "03 00 10 00 +1536 crc32=F9919CF8",
        "03 00 14 00 +1536 crc32=5D12B68D",
        "03 00 18 00 +1536 crc32=2A1E0A54",
        "02 00 00 00",
        "02 00 0C 00",
        "02 00 10 00",
        "02 00 14 00",
        "02 00 18 00",
        "07",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "08"},
       0x040000,
       false},
      {"an application left at 115200 is found there and set back to 9600",
       rate(115200),
       true,
       false,
       {"--port", "4"},
       0,
       {"\nFound the unit at 115200 baud; setting it back to 9600\nFound VORN7Q_2C\n",
        "\nProgramming Completed\n"},
       {"u?",
        "u9600",
        "U",
        "s",
        "i?",
        "~",
        "~",
        "09",
        "02 00 00 00",
        "03 00 00 00 +1536 crc32=AFC47257",
        "03 00 0C 00 +1536 crc32=8AE9D56A",
        "03 00 10 00 +1536 crc32=F9919CF8",
        "03 00 14 00 +1536 crc32=5D12B68D",
        "03 00 18 00 +1536 crc32=2A1E0A54",
        "02 00 00 00",
        "02 00 0C 00",
        "02 00 10 00",
        "02 00 14 00",
        "02 00 18 00",
        "07",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "07 group 01 CD CD",
        "08"},
       kUnitsOwnFirstWord,
       false},
      {"--read-start-word reads, writes nothing, and resets a unit found in its application",
       Unit(),
       false,
       false,
       {"--read-start-word"},
       0,
       {"\nStart word 04 0C 00 read (flash --start-word 040C00)\nResetting Processor\n"},
       {"i?", "~", "~", "09", "02 00 00 00", "08"},
       kUnitsOwnFirstWord,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b(c.unit);
    ASSERT_TRUE(b.started);
    if (c.file) b.folder.Write("VORN7QC_V0200.hex", HexFile(image));
    if (c.recorded) {
      std::filesystem::create_directories(b.ports.StateFolder());
      std::ofstream log(b.ports.StateFolder() / "updates.csv");
      log << kUpdateLogHeaderWithoutStartWord << "\n"
          << "2026-12-13T10:41:07.042+01:00,COM4,identify,VORN7Q_2C,0x0063,PIC24HJ128GP510,"
             "VORN7QC_V0200.hex,0200,5,on,0,Programming Completed,21.0,040200\n"
          << "2026-12-13T10:52:00.000+01:00,COM4,identify,VORN7Q_2,0x005F,PIC24HJ128GP210,,,0,"
             "on,0,Programming Completed,20.0,040300\n";
    }
    b.sim.ClearJournal();
    const Outcome o = Flash(c.args).Wait();
    EXPECT_EQ(o.exitCode, c.exitCode) << o.out << o.err;
    for (const std::string& text : c.says) EXPECT_THAT(o.out + o.err, HasSubstr(text));
    EXPECT_THAT(o.out + o.err, Not(HasSubstr("switch the unit off and on, then press Update")));
    EXPECT_EQ(RunsRequests(b.sim.JournalTexts()), c.journal);
    EXPECT_EQ(b.sim.Word(0), c.firstWord);
    EXPECT_EQ(b.sim.InBootLoader(), c.inBootLoader);
    if (c.exitCode == 0 && c.args[0] != "--read-start-word") {
      EXPECT_TRUE(b.Holds(image, c.firstWord));
    }
    // Every run has its row, with the word it read.
    if (c.recorded) {
      // The older file keeps its header and takes the row with the new column last.
      std::ifstream in(b.ports.StateFolder() / "updates.csv");
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_EQ(lines[0], kUpdateLogHeaderWithoutStartWord);
      EXPECT_THAT(lines[3], HasSubstr(",Invalid Start Word,"));
      EXPECT_THAT(lines[3], ::testing::EndsWith(",AABBAA"));
    } else {
      const auto log = UpdateLogRows(b.ports);
      ASSERT_EQ(log.size(), 1u);
      // The word the unit holds: as read, or as written with --start-word.
      EXPECT_EQ(log[0].back(), Hex(c.firstWord, 6));
    }
  }
}

// ---- Cut at random moments ------------------------------------------------------------

// A few fixed seeds of the cut-and-recover torture (benchmark/cut_torture.h; ./bench runs
// many): flash killed, the adapter pulled or the unit switched off and on at a random
// moment of an update, then flash again as the last run's words say. Every bench ends
// completed with the file word for word, or with a box that says to keep the unit on;
// never a false success, never a damaged start word or configuration left without that
// box. The seeds take each kind of cut in turn.
TEST(FlashCommandLine, CutsAtRandomMomentsEndCompletedOrWithTheUnitKeptOn) {
  std::map<bench::CutKind, int> cuts;
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    const bench::CutOutcome r = bench::CutAndRecover(seed, FLASH_PROGRAM);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (" + bench::CutKindName(r.kind) + ")" +
                 r.story);
    ASSERT_EQ(r.setUpFailure, "");
    cuts[r.kind] += r.cuts;
    EXPECT_FALSE(r.falseSuccess);
    EXPECT_FALSE(r.unmended);
    EXPECT_TRUE(r.completed || r.keptOn);
  }
  for (const bench::CutKind kind :
       {bench::CutKind::Killed, bench::CutKind::AdapterPulled, bench::CutKind::PowerCycled}) {
    EXPECT_GT(cuts[kind], 0) << bench::CutKindName(kind);
  }
}

// A late tail of every reply (50 to 100 ms after it): the identification's lands in
// page 0's read on most seeds, and the page is read again once the line has settled. (A
// unit in its application would not be taken for a 2C: the tail joins its identify
// reply, so the unit waits in its boot loader here.)
TEST(FlashCommandLine, ALateTailInPageZerosReadIsReadAgainAndTheUpdateCompletes) {
  const auto image = RandomImage(kFiveWords, 13);
  int readAgain = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    sim::Options o = Unit(-1, {"stray:2"});
    o.seed = seed;
    const Journey j{"stray:2",
                    o,
                    true,
                    "VORN7QC_V0200.hex",
                    {{false,
                      {"--code", "WAXEN"},
                      0,
                      {"\nStart word 04 0C 00 kept\n", "\nProgramming Completed\n"},
                      5,
                      true}},
                    kUnitsOwnFirstWord,
                    true};
    const std::vector<Outcome> outcomes = Travel(j, image);
    ASSERT_EQ(outcomes.size(), 1u);
    const std::string& out = outcomes[0].out;
    size_t reads = 0;
    for (size_t at = out.find("Reading Program Memory Bank: &H000000"); at != std::string::npos;
         at = out.find("Reading Program Memory Bank: &H000000", at + 1)) {
      ++reads;
    }
    EXPECT_LE(reads, 3u);
    if (reads > 1) ++readAgain;
  }
  // The tail did land in page 0's read on some of the seeds.
  EXPECT_GT(readAgain, 0);
}

// ---- Signals --------------------------------------------------------------------------

// The boot loader takes a fresh command: nothing of a page was left half-sent.
::testing::AssertionResult BootLoaderIsBetweenRequests() {
  PortChoice choice;
  choice.portText = "4";
  SerialPort port(UpdaterProfile, choice);
  if (!port.OpenPort()) return ::testing::AssertionFailure() << "the port is still held";
  const uint8_t probe = CmdReadDeviceId;
  port.SendBytes(&probe, 1);
  RxBuffer rx{};
  const int r = port.AwaitReply(kDeviceIdReplyBytes, rx);
  port.ClosePort();
  if (r != kDeviceIdReplyBytes) return ::testing::AssertionFailure() << "reply of " << r;
  return ::testing::AssertionSuccess();
}

// The first signal lets the page in flight finish and stops before the next one; the
// program then ends by that signal with the port closed.
TEST(FlashCommandLine, EachStopSignalEndsTheUpdateBetweenTwoPages) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    Bench b(Unit());
    ASSERT_TRUE(b.started);
    const auto image = RandomImage(kFiveWords, 7);
    b.folder.Write("VORN7QC_V0200.hex", HexFile(image));
    std::atomic<pid_t> pid{0};
    // When the second page has arrived whole, the program is waiting for its ack.
    b.onJournal = [&](const sim::JournalEntry& e) {
      if (e.text.rfind("03 00 0C 00 ", 0) == 0 && pid.load() > 0) kill(pid.load(), signo);
    };
    Flash f({"--port", "4"});
    pid = f.Pid();
    const Outcome o = f.Wait();
    b.onJournal = nullptr;
    EXPECT_EQ(o.signal, signo);
    EXPECT_FALSE(o.exited);

    std::vector<std::string> pages;
    for (const std::string& w : b.Writes()) {
      EXPECT_THAT(w, ::testing::EndsWith(" +1536 crc32=" + w.substr(w.size() - 8)))
          << "only whole pages, no configuration, no reset";
      pages.push_back(w.substr(0, 11));
    }
    ASSERT_GE(pages.size(), 2u);
    ASSERT_LT(pages.size(), 5u);
    // The line names the page after the last one written.
    const char* next[] = {"000C00", "001000", "001400", "001800"};
    EXPECT_THAT(o.out, ::testing::EndsWith("\nUpdate stopped before writing Program Memory "
                                           "Bank: &H" +
                                           std::string(next[pages.size() - 1]) +
                                           ". Keep the unit switched on. The unit waits in its "
                                           "boot loader: run flash again with --code CODE.\n"));
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(b.sim.InBootLoader());
    EXPECT_TRUE(BootLoaderIsBetweenRequests());
    // Logged before the program ends by the signal.
    const auto log = UpdateLogRows(b.ports);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][7], std::to_string(pages.size()));
    EXPECT_EQ(log[0][10], "Update stopped before writing Program Memory Bank: &H" +
                              std::string(next[pages.size() - 1]));
  }
}

TEST(FlashCommandLine, ASecondSignalWhileStoppingEndsAtOnce) {
  Bench b(Unit());
  ASSERT_TRUE(b.started);
  b.folder.Write("VORN7QC_V0200.hex", HexFile(RandomImage(kFiveWords, 8)));
  std::atomic<pid_t> pid{0};
  b.onJournal = [&](const sim::JournalEntry& e) {
    if (e.text.rfind("03 00 0C 00 ", 0) == 0 && pid.load() > 0) {
      kill(pid.load(), SIGINT);
      kill(pid.load(), SIGTERM);
    }
  };
  Flash f({"--port", "4"});
  pid = f.Pid();
  const Outcome o = f.Wait();
  b.onJournal = nullptr;
  // Both arrive together; whichever the handler sees second ends the program.
  EXPECT_THAT(o.signal, ::testing::AnyOf(SIGINT, SIGTERM));
  // Ended inside the wait for the ack, before any stop point was reached.
  EXPECT_THAT(o.out, Not(HasSubstr("Update stopped")));
  EXPECT_THAT(o.out, ::testing::EndsWith("Process Data File:  VORN7QC_V0200.hex\n"));
}

// ---- At a terminal -------------------------------------------------------------------

TEST(FlashCommandLine, AtATerminalTheCodeIsAskedHiddenAndThePagesShowAsABar) {
  Bench b(Unit());
  ASSERT_TRUE(b.started);
  b.sim.EnterBootLoader();
  const auto image = RandomImage(kFiveWords, 9);
  b.folder.Write("VORN7QC_V0200.hex", HexFile(image));
  b.folder.Write("flash.ini", "Code_VORN7Q_2C=Harbour7\n");
  Flash f({"--port", "4"}, Input::Terminal);
  const std::string shown = f.TerminalUntil("Maintenance code (hidden; EXIT ends): ");
  ASSERT_THAT(shown, HasSubstr("Maintenance code (hidden; EXIT ends): "));
  f.Type("harbour7\n");
  const Outcome o = f.Wait();
  EXPECT_EQ(o.exitCode, 0) << o.out;
  EXPECT_THAT(o.out, Not(::testing::ContainsRegex("[Hh][Aa][Rr][Bb][Oo][Uu][Rr]7")));
  EXPECT_THAT(o.out, HasSubstr("\r\nFound VORN7Q_2C\r\n"));
  // One line for all the pages, redrawn in place, then the next status line below it.
  EXPECT_THAT(o.out, HasSubstr("\rWriting   [------------------------------]   0%  0/5 pages"));
  EXPECT_THAT(o.out, HasSubstr("\rWriting   [##############################] 100%  5/5 pages"));
  // The read-back runs over the pages again on the same line.
  EXPECT_THAT(o.out, HasSubstr("\rVerifying [##############################] 100%  5/5 pages"
                               "\x1b[K\r\nWriting Configuration Memory\r\n"));
  EXPECT_TRUE(b.Holds(image));
}

// Ctrl+C while the bar shows the pages: the bar ends and the stop line is the last line
// on the terminal, naming the page the update stopped before.
TEST(FlashCommandLine, CtrlCAtATerminalLeavesTheStopLineLast) {
  Bench b(Unit());
  ASSERT_TRUE(b.started);
  b.folder.Write("VORN7QC_V0200.hex", HexFile(RandomImage(kFiveWords, 14)));
  std::atomic<pid_t> pid{0};
  b.onJournal = [&](const sim::JournalEntry& e) {
    if (e.text.rfind("03 00 0C 00 ", 0) == 0 && pid.load() > 0) kill(pid.load(), SIGINT);
  };
  Flash f({"--port", "4"}, Input::Terminal);
  pid = f.Pid();
  const Outcome o = f.Wait();
  b.onJournal = nullptr;
  EXPECT_EQ(o.signal, SIGINT);
  size_t pages = 0;
  for (const std::string& w : b.Writes()) pages += w.rfind("03 ", 0) == 0 ? 1 : 0;
  ASSERT_GE(pages, 2u);
  ASSERT_LT(pages, 5u);
  const char* next[] = {"000C00", "001000", "001400", "001800"};
  EXPECT_THAT(o.out, ::testing::EndsWith("pages\x1b[K\r\nUpdate stopped before writing Program "
                                         "Memory Bank: &H" +
                                         std::string(next[pages - 1]) +
                                         ". Keep the unit switched on. The unit waits in its boot "
                                         "loader: run flash again with --code CODE.\r\n"));
}

}  // namespace
}  // namespace vorn::updater::testing
