// What happens to the unit behind the line while a program is not looking: a rate left
// over from a panel that died, a power cycle, a pulled and replaced adapter, and the
// COMn name a technician's own adapter already has.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/sim/sim_fixture.h"

namespace vorn::sim::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class SimUnitStateTest : public SimFixture {
 protected:
  // The bottom depth field of the status line (field 7).
  std::string BottomDepthField() {
    port_->SendBytes("m?\r\n");
    std::string line;
    const auto t0 = std::chrono::steady_clock::now();
    while (line.find('\n') == std::string::npos && MsSince(t0) < 2000) line += Read(*port_, 1, 50);
    size_t at = 0;
    for (int comma = 0; comma < 6 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
    if (at == std::string::npos) return "(no status line: " + line + ")";
    return line.substr(at + 1, line.find(',', at + 1) - at - 1);
  }

  template <typename Pred>
  bool WaitFor(Pred pred, int timeoutMs) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!pred() && MsSince(t0) < timeoutMs) std::this_thread::sleep_for(milliseconds(10));
    return pred();
  }
};

TEST_F(SimUnitStateTest, StartRateIsWhereAPanelThatDiedLeftTheUnit) {
  Options options;
  options.startBaud = 115200;
  Begin(options, PanelProfile);
  EXPECT_EQ(sim_->Baud(), 115200);
  // At 9600 the request is noise to the unit; the CR LF that follows at its own rate
  // ends the garbage it decoded, so the next request is understood.
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6, 400), "");
  ASSERT_TRUE(port_->SetBaudRate(115200));
  port_->SendBytes("\r\n");
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 8), "115200\r\n");
  const auto journal = JournalOf(2);
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front().rfind("noise", 0), 0u) << journal.front();
  EXPECT_EQ(journal.back(), "u?");
}

TEST_F(SimUnitStateTest, PowerCycleRestartsAtPowerUpRateAndSettingsOnTheSamePort) {
  Options options;
  options.faults = {"powercycle:2"};
  Begin(options, PanelProfile);
  port_->SendBytes("d100\r\n");
  EXPECT_EQ(BottomDepthField(), "10.0");
  port_->SendBytes("u115200\r");
  std::this_thread::sleep_for(milliseconds(25));
  ASSERT_TRUE(port_->SetBaudRate(115200));
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 8), "115200\r\n");
  // Half a command on its way in when the power goes: lost with it.
  port_->SendBytes("d12");
  ASSERT_TRUE(WaitFor([&] { return sim_->PowerCycles() == 1; }, 3000));
  EXPECT_EQ(sim_->Baud(), 9600);
  EXPECT_EQ(Exchange(*port_, "0\r\n", 1, 200), "") << "the program is still at 115200";
  ASSERT_TRUE(port_->SetBaudRate(9600));
  port_->SendBytes("\r\n");
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
  EXPECT_EQ(BottomDepthField(), "30.0") << "power-up settings, and \"d12\" never completed";
  const auto journal = sim_->JournalTexts();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "power cycle"), journal.end());
  EXPECT_EQ(std::find(journal.begin(), journal.end(), "d120"), journal.end());
  EXPECT_FALSE(sim_->Unplugged()) << "the port stays";
}

TEST_F(SimUnitStateTest, ReplugPublishesANewDeviceUnderTheSameNameWithTheUnitUnchanged) {
  Options options;
  options.faults = {"replug:2"};
  Begin(options, PanelProfile);
  const std::string link = sim_->PublishedLink();
  port_->SendBytes("d100\r\n");
  port_->SendBytes("u115200\r");
  std::this_thread::sleep_for(milliseconds(25));
  ASSERT_TRUE(port_->SetBaudRate(115200));
  ASSERT_TRUE(WaitFor([&] { return sim_->JournalTexts().size() == 2; }, 2000));
  port_->SendBytes("m?\r\n");
  ASSERT_TRUE(WaitFor([&] { return sim_->Unplugged(); }, 2000));
  const auto pulled = std::chrono::steady_clock::now();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  port_->SendBytes("m?\r\n");
  EXPECT_TRUE(port_->LineFailed());
  port_->ClosePort();
  ASSERT_TRUE(WaitFor([&] { return sim_->Replugs() == 1; }, 4000));
  EXPECT_GE(MsSince(pulled), 1800);
  EXPECT_FALSE(sim_->Unplugged());
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), sim_->DevicePath());
  EXPECT_EQ(sim_->PublishedLink(), link);
  // The unit was never switched off: still at 115200 with the bottom at 10.0.
  ASSERT_TRUE(port_->OpenPort());
  ASSERT_TRUE(port_->SetBaudRate(115200));
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 8), "115200\r\n");
  EXPECT_EQ(BottomDepthField(), "10.0");
  // Only once: the line stays up from now on.
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 8), "115200\r\n");
  EXPECT_FALSE(sim_->Unplugged());
}

// The technician's hands at a moment of the test's choosing: the adapter pulled while the
// boot loader holds a cut page and put back, then the unit switched off and on.
TEST_F(SimUnitStateTest, AdapterPulledAndPutBackAndPowerSwitchedAtOnceWhenAsked) {
  Options options;
  options.pending = PendingWrite{0xC00, 1000};
  Begin(options, UpdaterProfile);
  const std::string link = sim_->PublishedLink();

  sim_->PullAdapter();
  EXPECT_TRUE(sim_->Unplugged()) << "done when the call returns";
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  port_->SendBytes(std::string(536, '\x5A'));
  EXPECT_TRUE(port_->LineFailed());
  port_->ClosePort();
  sim_->PullAdapter();  // out already: nothing more
  EXPECT_EQ(sim_->Replugs(), 0);

  sim_->PutAdapterBack();
  EXPECT_FALSE(sim_->Unplugged());
  EXPECT_EQ(sim_->Replugs(), 1);
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), sim_->DevicePath());
  sim_->PutAdapterBack();  // in already: nothing more
  EXPECT_EQ(sim_->Replugs(), 1);
  // Never switched off: the boot loader still holds the cut page and takes the next bytes
  // as the rest of it (the ones sent into the dead line never came).
  ASSERT_TRUE(port_->OpenPort());
  ASSERT_TRUE(port_->SetBaudRate(115200));
  EXPECT_TRUE(sim_->InBootLoader());
  EXPECT_EQ(Exchange(*port_, std::string(536, '\x5B'), 1), Bytes({0x06}));
  EXPECT_EQ(sim_->Word(0xC00), 0xAABBAAu);
  EXPECT_EQ(sim_->Word(0xC00 + 2 * 511), 0x5B5B5Bu);
  EXPECT_EQ(sim_->PowerCycles(), 0);

  sim_->SwitchOffAndOn();
  EXPECT_EQ(sim_->PowerCycles(), 1) << "done when the call returns";
  EXPECT_FALSE(sim_->InBootLoader());
  EXPECT_EQ(sim_->Baud(), 9600);
  EXPECT_FALSE(sim_->Unplugged()) << "the port stays";
  EXPECT_EQ(sim_->Word(0xC00 + 2 * 511), 0x5B5B5Bu) << "the memory stays";
  const auto journal = sim_->JournalTexts();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), "power cycle");
  ASSERT_TRUE(port_->SetBaudRate(9600));
  EXPECT_EQ(Exchange(*port_, "u?\r\n", 6), "9600\r\n");
}

TEST_F(SimUnitStateTest, AnotherLinkUnderTheNameIsRefusedOrBorrowedAndGivenBack) {
  const fs::path com = ports_.Folder() / "COM5";
  const std::string adapter = "/dev/serial/by-id/usb-bench-adapter-if00-port0";
  fs::create_symlink(adapter, com);
  {
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    EXPECT_FALSE(sim.Publish(ports_.Folder().string(), 5));
    EXPECT_NE(sim.LastError().find(com.string()), std::string::npos) << sim.LastError();
    EXPECT_NE(sim.LastError().find(adapter), std::string::npos) << sim.LastError();
    EXPECT_EQ(fs::read_symlink(com).string(), adapter);
    sim.Stop();
    EXPECT_EQ(fs::read_symlink(com).string(), adapter) << "a refused link is never touched";
  }
  {
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.Publish(ports_.Folder().string(), 5, true)) << sim.LastError();
    EXPECT_EQ(fs::read_symlink(com).string(), sim.DevicePath());
    sim.Stop();
    EXPECT_EQ(fs::read_symlink(com).string(), adapter);
  }
  // A real file under the name is never replaced, not even when asked.
  fs::remove(com);
  { std::ofstream(com) << "not a link"; }
  Simulator sim;
  ASSERT_TRUE(sim.Start());
  EXPECT_FALSE(sim.Publish(ports_.Folder().string(), 5, true));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(com)));
}

// A pty held open for the test's scope; its slave's name is gone once it closes.
struct OpenPty {
  OpenPty() : master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~OpenPty() {
    if (master >= 0) close(master);
  }
  OpenPty(const OpenPty&) = delete;
  OpenPty& operator=(const OpenPty&) = delete;
  int master;
  std::string slave;
};

// After a crash the simulator's COMn still names its pty, which went with it: that link
// is taken back, with a line; a link to a device that is there never is.
TEST_F(SimUnitStateTest, ALinkToAGonePtyIsReplacedAndALinkToADeviceNever) {
  const fs::path com = ports_.Folder() / "COM5";
  // A live pty stands for another simulator's line; the by-id name for an adapter.
  const OpenPty live;
  ASSERT_FALSE(live.slave.empty());
  const std::string livePty = live.slave;
  for (const std::string& device : {std::string("/dev/null"), livePty}) {
    SCOPED_TRACE(device);
    fs::remove(com);
    fs::create_symlink(device, com);
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    EXPECT_FALSE(sim.Publish(ports_.Folder().string(), 5));
    EXPECT_NE(sim.LastError().find(device), std::string::npos) << sim.LastError();
    EXPECT_EQ(sim.PublishNote(), "");
    sim.Stop();
    EXPECT_EQ(fs::read_symlink(com).string(), device);
  }

  fs::remove(com);
  Simulator sim;
  ASSERT_TRUE(sim.Start());
  std::string gonePty;
  {
    // The crashed simulator's line: the pty's name disappears with its last holder.
    const OpenPty crashed;
    ASSERT_FALSE(crashed.slave.empty());
    gonePty = crashed.slave;
    fs::create_symlink(gonePty, com);
  }
  ASSERT_FALSE(fs::exists(gonePty));
  ASSERT_TRUE(sim.Publish(ports_.Folder().string(), 5)) << sim.LastError();
  EXPECT_EQ(fs::read_symlink(com).string(), sim.DevicePath());
  EXPECT_EQ(sim.PublishNote(), "COM5 linked to " + gonePty +
                                   ", which is gone (a simulator that did not end): replaced");
  sim.Stop();
  EXPECT_FALSE(fs::exists(fs::symlink_status(com))) << "the link is this run's, removed at its end";
}

TEST(SimUnitStateSpecTest, NewFaultsParse) {
  std::vector<Fault> faults;
  std::string error;
  ASSERT_TRUE(ParseFaults("powercycle:7,replug:3,powercycle,replug", faults, error)) << error;
  ASSERT_EQ(faults.size(), 4u);
  EXPECT_EQ(faults[0].kind, Fault::Kind::PowerCycle);
  EXPECT_EQ(faults[0].value, 7);
  EXPECT_EQ(faults[1].kind, Fault::Kind::Replug);
  EXPECT_EQ(faults[1].value, 3);
  EXPECT_EQ(faults[2].value, 5);
  EXPECT_EQ(faults[3].value, 1);
  EXPECT_FALSE(ParseFaults("powercycle:x", faults, error));
}

}  // namespace
}  // namespace vorn::sim::testing
