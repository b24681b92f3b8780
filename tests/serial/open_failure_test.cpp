// Why a chosen port did not open, as the operator reads it beside the port dialog.
#include "serial/open_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_ports.h"

namespace vorn {
namespace {

TEST(PortOpenFailure, NamesThePortAndWhatIsWrongWithIt) {
  const testing::TempPorts ports;
  // COM4: a link left behind by a pulled adapter; COM5: a file that is no serial device;
  // COM6: nothing at all.
  const std::string gone = (ports.Root() / "ttyUSB0").string();
  ports.Link(4, gone);
  const std::string plain = (ports.Root() / "plain").string();
  std::ofstream(plain) << "not a tty";
  ports.Link(5, plain);
  struct Case {
    std::string portText;
    std::string text;
  } const cases[] = {
      {"4", "COM4 points at " + gone + ", which is not there: is the adapter plugged in?"},
      {"5", "COM5: " + (ports.Folder() / "COM5").string() + " is not a serial device"},
      {"6", "COM6: " + (ports.Folder() / "COM6").string() +
                " does not exist: is the adapter plugged in?"},
      {"16", "COM16 is no such port: the ports are COM1 to COM15"},
      {"x", "COMx is no such port: the ports are COM1 to COM15"},
      {"1x", "COM1x is no such port: the ports are COM1 to COM15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortOpenFailureText(c.portText), c.text) << "port text " << c.portText;
  }
}

// Where the port is its own device (Windows' COMn) the reason names no device, so that a
// line that starts with the port names it once; where it is a path, the path is named.
TEST(PortOpenFailure, ThePortIsNamedOnceWhereItIsItsOwnDevice) {
  struct Case {
    OpenError error;
    std::string device;
    std::string text;
  } const cases[] = {
      {OpenError::kMissing, "", "no device on this port: is the adapter plugged in?"},
      {OpenError::kInUse, "", "in use by another program (is the control panel running?)"},
      {OpenError::kNotSerial, "", "not a serial device"},
      {OpenError::kPermission, "", "permission denied"},
      {OpenError::kNoSuchPort, "", "no such port (the ports are COM1 to COM15)"},
      {OpenError::kMissing, "/dev/ttyUSB2",
       "/dev/ttyUSB2 does not exist: is the adapter plugged in?"},
      {OpenError::kInUse, "/dev/ttyS0",
       "/dev/ttyS0 is in use by another program (is the control panel running?)"},
  };
  for (const Case& c : cases) {
    const std::string text = OpenFailureText(7, c.error, c.device);
    EXPECT_EQ(text, c.text) << static_cast<int>(c.error) << " " << c.device;
    EXPECT_EQ(text.find("COM7"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vorn
