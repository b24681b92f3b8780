// The Win32 windows of vornctl.exe and flash.exe under Wine, against the simulated unit on
// Wine's com4, driven by window_driver.exe as an operator would work them. The driver
// checks what the windows show; this test checks what the unit received. tools/
// windows-test.sh runs it with VORN_WINE_VORNCTL_EXE, VORN_WINE_FLASH_EXE,
// VORN_WINE_DRIVER_EXE, WINEPREFIX and DISPLAY (an X server for Wine's windows) set, and
// VORN_WINE_SHOTS (a folder for the windows' screenshots) optionally.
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
#include "tests/panel_events/parity_row.h"
#include "tests/updater/parity_row.h"
#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Env(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : otherwise;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::erase(s, '\r');
  return s;
}

// A Windows program under Wine in the current folder, its output to `log` (not a pipe:
// the Wine services it starts keep inherited pipes open after it has ended).
pid_t StartUnderWine(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> argv{Env("VORN_WINE", "/usr/lib/wine/wine64")};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    setenv("WINEDEBUG", "-all", 1);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, -1 when it had to be killed after timeoutS.
int Finish(pid_t pid, int timeoutS) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Driven {
  int programExit = -1, driverExit = -1;
  std::string driverOut, programOut;
};

// The program's window and the driver working it, side by side.
Driven Drive(const std::string& exe, const std::vector<std::string>& driverArgs) {
  const pid_t program = StartUnderWine({exe}, fs::current_path() / ".program");
  std::vector<std::string> args{Env("VORN_WINE_DRIVER_EXE")};
  args.insert(args.end(), driverArgs.begin(), driverArgs.end());
  const pid_t driver = StartUnderWine(args, fs::current_path() / ".driver");
  Driven d;
  d.driverExit = Finish(driver, 240);
  d.programExit = Finish(program, d.driverExit == 0 ? 60 : 5);
  d.driverOut = ReadText(".driver");
  d.programOut = ReadText(".program");
  return d;
}

// The driver's "sent X" lines: what the unit must have received.
std::vector<std::string> Sent(const std::string& driverOut) {
  std::vector<std::string> sent;
  std::istringstream lines(driverOut);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sent ", 0) == 0) sent.push_back(line.substr(5));
  }
  return sent;
}

// The console build beside the .exe an environment variable names, as a Windows path for
// the driver, which starts it itself in a console (Wine's Z: drive is the Linux root).
std::string ConsoleBuild(const char* exeVariable) {
  std::string program = Env(exeVariable);
  program = "Z:" + program.substr(0, program.size() - 4) + ".com";
  std::replace(program.begin(), program.end(), '/', '\\');
  return program;
}

std::string Shot(const char* name) {
  const std::string folder = Env("VORN_WINE_SHOTS");
  return folder.empty() ? std::string() : (fs::path(folder) / name).string();
}

constexpr uint32_t kUnitsOwnFirstWord = 0x040C00;

class WineWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    com4_ = fs::path(Env("WINEPREFIX")) / "dosdevices" / "com4";
    if (Env("VORN_WINE_DRIVER_EXE").empty() || Env("WINEPREFIX").empty() ||
        Env("DISPLAY").empty()) {
      GTEST_SKIP() << "VORN_WINE_DRIVER_EXE, WINEPREFIX and DISPLAY name no Windows bench";
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(com4_, ec);
  }
  void Start(sim::Options options = {}) {
    options.model = sim::Model::TwoC;
    sim_ = std::make_unique<sim::Simulator>(std::move(options));
    ASSERT_TRUE(sim_->Start());
    sim_->SetWord(0, kUnitsOwnFirstWord);
    std::error_code ec;
    fs::remove(com4_, ec);
    fs::create_symlink(sim_->DevicePath(), com4_);
  }

  fs::path com4_;
  std::unique_ptr<sim::Simulator> sim_;
  ScopedEmptyFolder folder_;
};

TEST_F(WineWindows, PanelStartsPollsTakesValuesChangesPortAndQuits) {
  Start();
  const Driven d = Drive(Env("VORN_WINE_VORNCTL_EXE"), {"panel", Shot("vornctl.bmp")});
  EXPECT_EQ(d.driverExit, 0) << d.driverOut;
  EXPECT_THAT(d.driverOut, ::testing::Not(HasSubstr("FAIL"))) << d.driverOut;
  EXPECT_EQ(d.programExit, 0) << d.programOut;

  const std::vector<std::string> journal = sim_->JournalTexts();
  std::string all;
  for (const auto& t : journal) all += t + "|";
  // The plain start: the settings at 9600, then the move to 115200 and the first status
  // query; twice, the second on the port the port dialog opened again.
  const auto startups = [&] {
    int n = 0;
    for (size_t i = 0; i + 3 < journal.size(); ++i) {
      if (journal[i] == "u?" && journal[i + 1] == "u115200" && journal[i + 2] == "U" &&
          journal[i + 3] == "s") {
        ++n;
      }
    }
    return n;
  }();
  EXPECT_EQ(startups, 2) << all;
  // The settings went out three times: at start-up, from the opened file, and after the
  // port dialog.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "cf"), 3) << all;
  EXPECT_THAT(d.driverOut, HasSubstr("saved bench.scp\n"));
  EXPECT_THAT(d.driverOut, HasSubstr("opened bench.scp\n"));
  // The capture's picture, saved through File, Save Capture Picture...
  EXPECT_THAT(d.driverOut, HasSubstr("picture capture.png\n"));
  EXPECT_GT(fs::exists("capture.png") ? fs::file_size("capture.png") : 0, 1000u);
  EXPECT_THAT(ReadText("bench.scp"), HasSubstr("Commport"));
  EXPECT_GE(std::count(journal.begin(), journal.end(), "m?"), 1) << all;
  for (const std::string& command : Sent(d.driverOut)) {
    EXPECT_NE(std::find(journal.begin(), journal.end(), command), journal.end())
        << command << " not received: " << all;
  }
  EXPECT_EQ(Sent(d.driverOut).size(), 2u) << d.driverOut;
  // Quit: the unit back at 9600, and the settings file written.
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
            (std::vector<std::string>{"u?", "u9600", "U"}));
  EXPECT_THAT(ReadText("VORN_7Q2C.ini"), HasSubstr("20"));
}

// Ctrl+C in the console of vornctl.com while its window polls: the unit put back to 9600
// baud and the settings file left as it was (none here), as the close box does and a stop
// signal does on Linux.
TEST_F(WineWindows, PanelEndsAsTheCloseBoxOnCtrlCInItsConsole) {
  Start();
  const pid_t driver = StartUnderWine(
      {Env("VORN_WINE_DRIVER_EXE"), "panel-ctrl-c", ConsoleBuild("VORN_WINE_VORNCTL_EXE")},
      fs::current_path() / ".driver");
  EXPECT_EQ(Finish(driver, 240), 0) << ReadText(".driver");
  const std::vector<std::string> journal = sim_->JournalTexts();
  std::string all;
  for (const auto& t : journal) all += t + "|";
  ASSERT_GE(journal.size(), 3u) << all;
  EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
            (std::vector<std::string>{"u?", "u9600", "U"}))
      << all;
  EXPECT_FALSE(fs::exists("VORN_7Q2C.ini"));
}

TEST_F(WineWindows, FlashWindowUpdatesTheUnitWordForWord) {
  Start();
  std::mt19937 random(11);
  std::vector<uint8_t> image(0x3000);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  folder_.Write("VORN7QC_V0200.hex", HexFile(image));
  const Driven d = Drive(Env("VORN_WINE_FLASH_EXE"), {"flash-update", Shot("flash.bmp")});
  EXPECT_EQ(d.driverExit, 0) << d.driverOut;
  EXPECT_EQ(d.programExit, 0) << d.programOut;
  EXPECT_THAT(d.driverOut, HasSubstr("line Found VORN7Q_2C\n"));
  EXPECT_THAT(d.driverOut, HasSubstr("line Process Data File:  "));
  EXPECT_EQ(sim_->Word(0), kUnitsOwnFirstWord);
  int wrong = 0;
  for (uint32_t a = 4; a + 2 < image.size(); a += 4) {
    if (a >= 0x800 && a < 0x1800) continue;  // the boot loader's pages
    const uint32_t expected = image[a] | image[a + 1] << 8 | image[a + 2] << 16;
    if (sim_->Word(a / 2) != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "words that differ from the file";
  EXPECT_FALSE(sim_->InBootLoader());
}

// Ctrl+C in the console of flash.com while its window writes the pages: the update stops
// between two exchanges, part of the file written, the unit left in its boot loader for
// the maintenance code, and the program ends as a console program stopped by Ctrl+C.
TEST_F(WineWindows, FlashWindowStopsTheUpdateOnCtrlCInItsConsole) {
  Start();
  std::mt19937 random(12);
  std::vector<uint8_t> image(0x20000);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  folder_.Write("VORN7QC_V0200.hex", HexFile(image));
  const pid_t driver = StartUnderWine(
      {Env("VORN_WINE_DRIVER_EXE"), "flash-ctrl-c", ConsoleBuild("VORN_WINE_FLASH_EXE")},
      fs::current_path() / ".driver");
  EXPECT_EQ(Finish(driver, 240), 0) << ReadText(".driver");
  int written = 0, total = 0;
  for (uint32_t a = 4; a + 2 < image.size(); a += 4) {
    if (a >= 0x800 && a < 0x1800) continue;  // the boot loader's pages
    ++total;
    const uint32_t expected = image[a] | image[a + 1] << 8 | image[a + 2] << 16;
    if (sim_->Word(a / 2) == expected) ++written;
  }
  EXPECT_LT(written, total) << "the whole file was written";
  EXPECT_TRUE(sim_->InBootLoader());
}

// A unit found in its boot loader asks for the maintenance code; a code for model 1 on a
// unit without model 1's signature gets "Invalid file", and Cancel writes nothing.
TEST_F(WineWindows, FlashWindowInvalidFileAnsweredCancelWritesNothing) {
  Start();
  sim_->EnterBootLoader();
  folder_.Write("VORN7Q1_V0200.hex", HexFile(std::vector<uint8_t>(0x3000, 0x5A)));
  const Driven d = Drive(Env("VORN_WINE_FLASH_EXE"), {"flash-invalid", "KVAT1"});
  EXPECT_EQ(d.driverExit, 0) << d.driverOut;
  EXPECT_EQ(d.programExit, 0) << d.programOut;
  int written = 0;
  for (uint32_t a = 0; a < 0x3000 / 2; a += 2) {
    if (sim_->Word(a) == 0x5A5A5A) ++written;
  }
  EXPECT_EQ(written, 0) << "words of the file in the unit";
}

TEST_F(WineWindows, FlashWindowTakesTheMaintenanceCodeExit) {
  Start();
  sim_->EnterBootLoader();
  const Driven d = Drive(Env("VORN_WINE_FLASH_EXE"), {"flash-code", "EXIT"});
  EXPECT_EQ(d.driverExit, 0) << d.driverOut;
  EXPECT_EQ(d.programExit, 0) << d.programOut;
}

// The parity row (tests/updater/parity_row.h) on the Win32 face: the unit gets the
// requests, and the list and the box show the texts, that the controller gives.
TEST_F(WineWindows, FlashWindowParityRowGivesTheControllersRequestsAndLines) {
  const ParityOutcome reference = ParityReference();
  ASSERT_EQ(reference.boxTitle, "No Firmware Written");
  ASSERT_GE(reference.lines.size(), 5u);
  // The reference runs with no update log; a log an earlier row left in the prefix would
  // name that row's file in the box's next step.
  std::error_code ec;
  for (const auto& user :
       fs::directory_iterator(fs::path(Env("WINEPREFIX")) / "drive_c" / "users", ec)) {
    fs::remove(user.path() / "AppData" / "Local" / "vorn7q" / "updates.csv", ec);
  }
  Start();
  PrepareParityUnit(*sim_);
  const Driven d = Drive(Env("VORN_WINE_FLASH_EXE"), {"flash-parity"});
  EXPECT_EQ(d.driverExit, 0) << d.driverOut;
  EXPECT_EQ(d.programExit, 0) << d.programOut;
  const auto printed = [&d](const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(d.driverOut);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
  };
  EXPECT_EQ(sim_->JournalTexts(), reference.requests);
  EXPECT_EQ(printed("line "), reference.lines);
  EXPECT_THAT(printed("box-title "), ::testing::ElementsAre(reference.boxTitle));
  std::string boxText;
  for (const std::string& part : printed("box-text "))
    boxText += (boxText.empty() ? "" : "\n") + part;
  EXPECT_EQ(boxText, reference.boxText);
}

// The panel's parity row (tests/panel_events/parity_row.h) on the Win32 face, through
// COM15 as the start-up file names it: the unit hears the controller's bytes in its order,
// and Quit leaves the start-up file the controller leaves.
TEST_F(WineWindows, PanelWindowParityRowGivesTheControllersBytesAndStartupFile) {
  const panel::testing::ParityOutcome reference = panel::testing::ParityReference();
  ASSERT_GE(reference.unitHeard.size(), 10u);
  Start();
  const fs::path com15 = fs::path(Env("WINEPREFIX")) / "dosdevices" / "com15";
  std::error_code ec;
  fs::remove(com15, ec);
  fs::create_symlink(sim_->DevicePath(), com15);
  std::ofstream("VORN_7Q2C.ini", std::ios::binary) << panel::testing::kParityStartupFile;
  const Driven d = Drive(Env("VORN_WINE_VORNCTL_EXE"), {"panel-parity"});
  fs::remove(com15, ec);
  EXPECT_EQ(d.driverExit, 0) << d.driverOut;
  EXPECT_EQ(d.programExit, 0) << d.programOut;
  EXPECT_EQ(panel::testing::WithoutPolls(sim_->JournalTexts()), reference.unitHeard);
  EXPECT_EQ(panel::testing::FileText("VORN_7Q2C.ini"), reference.startupFile);
}

}  // namespace
}  // namespace vorn::updater::testing
