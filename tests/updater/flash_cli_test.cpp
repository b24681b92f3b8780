// flash from the command line: the real program, run headless (no display, no Qt
// platform) against the simulated test set over a pty, judged by its exit status, its
// two output streams, the unit's memory and the simulator's journal.
#include "updater/flash_cli.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/temp_ports.h"
#include "tests/updater/updater_rig.h"
#include "updater/boot_loader.h"

extern char** environ;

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
  explicit Flash(const std::vector<std::string>& args, Input input = Input::Null) {
    std::vector<std::string> argv{FLASH_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          v.rfind("QT_QPA_PLATFORM=", 0) == 0) {
        continue;
      }
      env.push_back(v);
    }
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
      ReadSome(master_, terminal_, 100);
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
      if (out_ >= 0) ReadSome(out_, o.out, 0);
      if (err_ >= 0) ReadSome(err_, o.err, 0);
      if (master_ >= 0) ReadSome(master_, terminal_, 0);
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
      if (fd >= 0) ReadSome(fd, fd == out_ ? o.out : o.err, 200);
    }
    if (master_ >= 0) {
      ReadSome(master_, terminal_, 200);
      o.out = terminal_;
    }
    o.exited = WIFEXITED(status);
    o.exitCode = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return o;
  }

 private:
  // Reads what arrives within timeoutMs (at least what is there now), until end of file.
  static void ReadSome(int fd, std::string& into, int timeoutMs) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return;
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      into.append(buf, static_cast<size_t>(n));
    }
  }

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
  ::testing::AssertionResult Holds(const std::vector<uint8_t>& image) const {
    if (sim.Word(0) != kUnitsOwnFirstWord) return ::testing::AssertionFailure() << "word 0";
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
          "--quiet", "Exit status:", "flash.ini", "VORN7QC_V*.hex", "Examples:", "for n in"}) {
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
    EXPECT_THAT(o.err, HasSubstr("Try 'flash --help'"));
    EXPECT_EQ(o.out, "");
  }
}

TEST(FlashCommandLine, APortThatDoesNotOpenIsAFatalEnd) {
  vorn::testing::TempPorts ports;  // the folder exists and holds no COM9
  Flash f({"--port", "9"});
  const Outcome o = f.Wait();
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_THAT(o.err, HasSubstr("Failure to find Comm. Port: COM9 cannot be opened"));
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
       "Invalid Hex File: Data File is corrupt at line 4.\n", true},
      {"processor not identified", Unit(0x0042), "VORN7QC_V0200.hex", good,
       "Processor ID Failure: VORN Processor ID Read Failure\n", true},
      {"no file for the model", Unit(), "VORN7Q2_V0200.hex", good, "", true},
      {"pages not acknowledged", Unit(-1, {"noack"}), "VORN7QC_V0200.hex", good,
       "Update Not Confirmed: The update is not confirmed: the VORN Unit did not acknowledge "
       "every page and configuration group. Run the update again.\n",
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
                       Hex(b.sim.Word(2 * wrong), 6) + ". The unit stays in its boot loader.\n");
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
  const int r = port.AwaitReply(DeviceIdReplyBytes, rx);
  port.ClosePort();
  if (r != DeviceIdReplyBytes) return ::testing::AssertionFailure() << "reply of " << r;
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
                                           std::string(next[pages.size() - 1]) + "\n"));
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(b.sim.InBootLoader());
    EXPECT_TRUE(BootLoaderIsBetweenRequests());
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

}  // namespace
}  // namespace vorn::updater::testing
