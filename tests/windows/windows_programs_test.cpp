// The Windows programs, cross-built, under Wine against the simulated unit: Wine's com4
// is linked to the unit's pseudo-terminal, so flash.exe reaches it through the Win32
// serial link exactly as on a bench PC. tools/windows-test.sh runs this with
// VORN_WINE_FLASH_EXE and VORN_WINE_VORNCTL_EXE (the .exe files), WINEPREFIX (a prefix it
// has made) and optionally VORN_WINE (the loader, /usr/lib/wine/wine64 by default).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "sim/simulator.h"
#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Env(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : otherwise;
}

struct WineRun {
  int exitCode = -1;
  std::string out, err;  // CR LF line ends made LF
};

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::erase(s, '\r');
  return s;
}

// A Windows program under Wine in the current folder. Its output goes to files, not
// pipes: the Wine services it starts keep inherited pipes open after it has ended.
WineRun RunUnderWine(const std::vector<std::string>& args, int timeoutS = 120) {
  std::vector<std::string> argv{Env("VORN_WINE", "/usr/lib/wine/wine64")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const fs::path out = fs::current_path() / ".out", err = fs::current_path() / ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("WINEDEBUG", "-all", 1);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  WineRun r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(out);
  r.err = ReadText(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

constexpr uint32_t kFivePages = 0x3000;  // pages 0, 0xC00, 0x1000, 0x1400, 0x1800
constexpr uint32_t kUnitsOwnFirstWord = 0x040C00;
constexpr uint32_t kBootLoaderMarker = 0x123456;  // at 0x400, never written

// The simulated 2C as Wine's COM4, in an empty current folder.
class WineBench : public ::testing::Test {
 protected:
  void SetUp() override {
    flashExe_ = Env("VORN_WINE_FLASH_EXE");
    com4_ = fs::path(Env("WINEPREFIX")) / "dosdevices" / "com4";
    if (flashExe_.empty() || Env("WINEPREFIX").empty()) {
      GTEST_SKIP() << "VORN_WINE_FLASH_EXE and WINEPREFIX name no Windows program";
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(com4_, ec);
  }
  void Start(sim::Options options) {
    options.model = sim::Model::TwoC;
    sim_ = std::make_unique<sim::Simulator>(std::move(options));
    ASSERT_TRUE(sim_->Start());
    sim_->SetWord(0, kUnitsOwnFirstWord);
    sim_->SetWord(0x400, kBootLoaderMarker);
    std::error_code ec;
    fs::remove(com4_, ec);
    fs::create_symlink(sim_->DevicePath(), com4_);
  }

  std::string flashExe_;
  fs::path com4_;
  std::unique_ptr<sim::Simulator> sim_;
  ScopedEmptyFolder folder_;
};

TEST_F(WineBench, FlashExeUpdatesTheUnitWordForWordThroughCom4) {
  Start({});
  std::mt19937 random(7);
  std::vector<uint8_t> image(kFivePages);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  folder_.Write("VORN7QC_V0200.hex", HexFile(image));

  const WineRun r = RunUnderWine({flashExe_, "--port", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, ::testing::StartsWith("Detecting Unit Type\nFound VORN7Q_2C\n"));
  EXPECT_THAT(r.out, HasSubstr("\nProcess Data File:  VORN7QC_V0200.hex\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith("\nResetting Processor\nProgramming Completed\n"));
  EXPECT_THAT(r.out, HasSubstr("\nVerifying Program Memory Bank: &H000C00\n"));
  // Every word of the file, apart from the unit's own first word and the boot loader.
  EXPECT_EQ(sim_->Word(0), kUnitsOwnFirstWord);
  EXPECT_EQ(sim_->Word(0x400), kBootLoaderMarker);
  int wrong = 0;
  for (uint32_t a = 4; a + 2 < image.size(); a += 4) {
    if (a >= 0x800 && a < 0x1800) continue;
    const uint32_t expected = image[a] | image[a + 1] << 8 | image[a + 2] << 16;
    if (sim_->Word(a / 2) != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "words that differ from the file";
  EXPECT_FALSE(sim_->InBootLoader());
}

// A flash.ini beside flash.exe counts when the current folder has none: an installed or
// unpacked program keeps the workshop's settings in its own folder.
TEST_F(WineBench, FlashExeReadsFlashIniBesideItselfWhenTheCurrentFolderHasNone) {
  Start({});
  const fs::path programFolder = folder_.Path() / "program";
  fs::create_directory(programFolder);
  fs::copy_file(flashExe_, programFolder / "flash.exe");
  std::ofstream(programFolder / "flash.ini") << "Verify=0\r\n";
  std::mt19937 random(11);
  std::vector<uint8_t> image(kFivePages);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  folder_.Write("VORN7QC_V0200.hex", HexFile(image));

  const WineRun r = RunUnderWine({(programFolder / "flash.exe").string(), "--port", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\nProcess Data File:  VORN7QC_V0200.hex\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Verifying"))) << "Verify=0 beside flash.exe";
  EXPECT_THAT(r.out, ::testing::EndsWith("\nProgramming Completed\n"));
}

TEST_F(WineBench, FlashExeExits1WhenNothingAnswersOnCom4) {
  sim::Options silent;
  silent.faults = {"silent"};
  Start(std::move(silent));
  folder_.Write("VORN7QC_V0200.hex", HexFile(std::vector<uint8_t>(0x40, 0x11)));
  const WineRun r = RunUnderWine({flashExe_, "--port", "4"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("Detecting Unit Type\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Programming Completed")));
  EXPECT_NE(r.err, "") << "the fatal end's box as a line on standard error";
}

// The stage points every other COMn of the prefix at no device.
TEST_F(WineBench, FlashExeNamesAPortThatIsNotThere) {
  const WineRun r = RunUnderWine({flashExe_, "--port", "9"});
  EXPECT_EQ(r.exitCode, 1);
  // The port named once, then why it does not open and what to check.
  EXPECT_THAT(r.err, HasSubstr("Failure to find Comm. Port: COM9 cannot be opened: no device on "
                               "this port: is the adapter plugged in?"));
}

// vornctl.exe without a window keeps the unit's status lines as a record a spreadsheet
// opens, and ends with the close exchange that puts the unit back to 9600 baud.
TEST_F(WineBench, VornctlExeRecordsTheStatusLinesThroughCom4) {
  const std::string vornctlExe = Env("VORN_WINE_VORNCTL_EXE");
  if (vornctlExe.empty()) GTEST_SKIP() << "VORN_WINE_VORNCTL_EXE names no Windows program";
  Start({});
  const WineRun r =
      RunUnderWine({vornctlExe, "--port", "4", "--record", "rec.csv", "--seconds", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::string record = ReadText("rec.csv");
  std::istringstream lines(record);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,"
            "echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv");
  int rows = 0;
  while (std::getline(lines, line)) {
    ++rows;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 8) << line;
    EXPECT_THAT(line,
                ::testing::MatchesRegex(
                    "20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]+\\.[0-9][0-9][0-9][-+][0-9:]+,.*"));
  }
  EXPECT_GE(rows, 2) << record;
  const std::vector<std::string> journal = sim_->JournalTexts();
  EXPECT_LE(rows, std::count(journal.begin(), journal.end(), "m?"));
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
            (std::vector<std::string>{"u?", "u9600", "U"}));
  EXPECT_FALSE(fs::exists("VORN_7Q2C.ini"));
}

}  // namespace
}  // namespace vorn::updater::testing
