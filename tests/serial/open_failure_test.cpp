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

}  // namespace
}  // namespace vorn
