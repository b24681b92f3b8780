// The Win32 side of the serial link and of the files, run under Wine by
// tools/windows-test.sh: COM4 is the simulated VORN7Q_2C (its pty linked as Wine's com4),
// COM5 does not exist.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/file_replace.h"
#include "serial/open_failure.h"
#include "serial/port_naming.h"
#include "serial/serial_port.h"
#include "updater/firmware_file.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The port under test comes from VORN_TEST_UNIT_PORT; when it is unset this returns an empty
// string, and the fixture then skips every Win32Line test.
std::string UnitPort() {
  const char* port = std::getenv("VORN_TEST_UNIT_PORT");
  return port != nullptr ? port : "";
}

// Waits until at least `want` bytes are waiting (or 3 s pass); the count last seen.
int WaitForBytes(SerialPort& port, int want) {
  // The loop polls in 50 ms steps until `want` bytes wait or 3 s pass. For example, with want 5
  // and 2 bytes waiting it keeps polling, and at the deadline it returns 2, so the caller's
  // assertion fails instead of the test hanging.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int waiting = port.BytesWaiting();
  while (waiting < want && Clock::now() < deadline) {
    port.WaitForInput(50);
    waiting = port.BytesWaiting();
  }
  return waiting;
}

class Win32Line : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UnitPort().empty()) GTEST_SKIP() << "VORN_TEST_UNIT_PORT names no port";
  }
};

TEST_F(Win32Line, PortNumbersNameTheComDevices) {
  EXPECT_EQ(DevicePathForPort(3), "\\\\.\\COM3");
  EXPECT_EQ(DevicePathForPort(15), "\\\\.\\COM15");
  // Only ports 3 and 15 are shown mapping to a device path; 0 and 16 give none.
  EXPECT_FALSE(DevicePathForPort(0));
  EXPECT_FALSE(DevicePathForPort(16));
}

TEST_F(Win32Line, OpensThePortOnceAndAMissingPortNotAtAll) {
  EXPECT_TRUE(ProbePort(std::stoi(UnitPort())));
  // A failed open leaves the choice's portNumber at 0, while a successful open below sets it to
  // the opened port.
  PortChoice missing{"5"};
  SerialPort none(PanelProfile, missing);
  EXPECT_FALSE(none.OpenPort());
  EXPECT_EQ(missing.portNumber, 0);
  EXPECT_FALSE(ProbePort(5));
  EXPECT_EQ(WhyPortDidNotOpen(5), "no device on this port: is the adapter plugged in?");
  EXPECT_EQ(PortOpenFailureText("5"), "COM5: no device on this port: is the adapter plugged in?");

  PortChoice choice{UnitPort()};
  SerialPort port(PanelProfile, choice);
  ASSERT_TRUE(port.OpenPort());
  EXPECT_EQ(choice.portNumber, std::stoi(UnitPort()));
  // A second OpenPort on the same object fails while the first open still holds the device.
  EXPECT_FALSE(port.OpenPort()) << "this program's port is already open";
  port.ClosePort();
  EXPECT_FALSE(port.IsOpen());
  // Once the port is closed, every send and receive gives 0 or an empty string instead of touching
  // the device.
  EXPECT_EQ(port.SendBytes("s\r\n"), 0) << "a closed port sends nothing";
  EXPECT_EQ(port.BytesWaiting(), 0);
  EXPECT_EQ(port.ReceiveBytes(4), "");
}

// "i?" at 9600 baud: the 2C answers five bytes, "000" first.
TEST_F(Win32Line, AQueryGoesOutWholeAndItsReplyIsTakenAsItWaits) {
  PortChoice choice{UnitPort()};
  SerialPort port(PanelProfile, choice);
  ASSERT_TRUE(port.OpenPort());
  EXPECT_EQ(port.SendBytes("i?\r\n"), 4);
  // The test waits for all five bytes first, so ReceiveBytes takes exactly what has arrived and
  // the line is left empty.
  const int waiting = WaitForBytes(port, 5);
  ASSERT_EQ(waiting, 5);
  const std::string reply = port.ReceiveBytes(waiting);
  EXPECT_EQ(reply.substr(0, 3), "000");
  EXPECT_EQ(port.BytesWaiting(), 0);
  port.ClosePort();
}

TEST_F(Win32Line, AReceiveWithNothingArrivingEndsAfterTheProfileTimeOut) {
  PortChoice choice{UnitPort()};
  SerialPort port(PanelProfile, choice);
  ASSERT_TRUE(port.OpenPort());
  const auto start = Clock::now();
  EXPECT_EQ(port.ReceiveBytes(1), "");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // The 490 floor allows for rounding of the 500 ms receive time-out on a millisecond clock.
  EXPECT_GE(ms, 490);  // the panel's 500 ms, on a clock of whole milliseconds
  EXPECT_FALSE(port.LineFailed()) << "a quiet line is not a failed one";
  port.ClosePort();
}

// The updater opens at 115200; the unit's application listens at 9600 until told
// otherwise. Changing the speed keeps what waits, and AwaitReply cuts the reply at n.
TEST_F(Win32Line, TheUpdaterAtTheUnitsSpeedCollectsAFixedReply) {
  PortChoice choice{UnitPort()};
  SerialPort port(UpdaterProfile, choice);
  ASSERT_TRUE(port.OpenPort());
  // The updater profile opens at 115200 and the unit's application listens at 9600, so the speed
  // must change before the query goes out.
  ASSERT_TRUE(port.SetBaudRate(9600));
  ASSERT_EQ(port.SendBytes("i?\r\n"), 4);
  RxBuffer rx{};
  ASSERT_EQ(WaitForBytes(port, 5), 5);
  // AwaitReply reports the 5 bytes that were waiting even though n is 3, and afterwards nothing is
  // left on the line.
  EXPECT_EQ(port.AwaitReply(3, rx), 5);
  EXPECT_EQ(std::string(rx.begin(), rx.begin() + 4), "000 ");
  EXPECT_EQ(port.BytesWaiting(), 0) << "the bytes after the third are gone";
  port.ClosePort();
}

class ScopedFolder {
 public:
  ScopedFolder() : previous_(fs::current_path()) {
    // The process id and tick count keep folders of separate runs apart. Making the folder current
    // lets the bare file names used by the tests resolve inside it.
    path_ = fs::temp_directory_path() / ("vorn7q-win-" + std::to_string(GetCurrentProcessId()) +
                                         "-" + std::to_string(GetTickCount64()));
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~ScopedFolder() {
    // The previous folder is restored before the removal, because Windows does not delete a
    // process's current folder. The error_code form keeps the destructor from throwing.
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
};

std::string Content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file is written three times: first to create it, then with longer text, then with shorter
// text. A final count of one entry shows that no temporary file was left beside it.
TEST(Win32Files, AFileIsReplacedWholeAndNoTemporaryFileStays) {
  ScopedFolder folder;
  const fs::path target = folder.Path() / "VORN_7Q2C.ini";
  ReplaceFileWhole(target.string(), "first\r\n");
  EXPECT_EQ(Content(target), "first\r\n") << "a missing file is made";
  ReplaceFileWhole(target.string(), "second, longer\r\n");
  EXPECT_EQ(Content(target), "second, longer\r\n");
  ReplaceFileWhole(target.string(), "3\r\n");
  EXPECT_EQ(Content(target), "3\r\n") << "a shorter content leaves no tail";
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Win32Files, TheFirmwareChoiceListsItsFilesLetterCaseAside) {
  ScopedFolder folder;
  // Of the five files, only two match the pattern ignoring letter case. The .bak suffix, the
  // leading x and the 7Q2 prefix rule out the other three.
  for (const char* name : {"vorn7qc_v0100.hex", "VORN7QC_V0200.HEX", "VORN7Q2_V0300.hex",
                           "VORN7QC_V0400.hex.bak", "xVORN7QC_V0500.hex"}) {
    std::ofstream(folder.Path() / name) << ":00000001FF\r\n";
  }
  auto names = updater::ListMatchingFiles("VORN7QC_V*.hex");
  // The names are sorted because the listing's order is not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"VORN7QC_V0200.HEX", "vorn7qc_v0100.hex"}));
}

}  // namespace
}  // namespace vorn
