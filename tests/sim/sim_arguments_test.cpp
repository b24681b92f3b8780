// The simulator's command line: every option read into what the program runs with, and
// each mistake refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/arguments.h"

namespace {

using vorn::sim::ParseSimArguments;
using vorn::sim::SimArguments;

// Calls ParseSimArguments with "/default/ports" as the fallback ports folder and records a test
// failure with the parser's reason if it refuses. It returns whatever was filled in either way, so
// callers should only pass argument lists that are meant to be accepted.
SimArguments Parse(const std::vector<std::string>& args) {
  SimArguments out;
  std::string why;
  EXPECT_TRUE(ParseSimArguments(args, "/default/ports", out, why)) << why;
  return out;
}

// With no arguments the ports folder is taken from the fallback value the caller passes, not from
// any option.
TEST(SimArguments, NoArgumentsRunTheDefaultUnitOnCom15) {
  const SimArguments a = Parse({});
  EXPECT_EQ(a.action, SimArguments::Action::Run);
  EXPECT_EQ(a.port, 15);
  EXPECT_EQ(a.portsFolder, "/default/ports");
  EXPECT_FALSE(a.quiet);
  EXPECT_FALSE(a.replace);
  EXPECT_EQ(a.options.model, vorn::sim::Model::TwoC);
  EXPECT_EQ(a.options.startBaud, 9600);
  EXPECT_FALSE(a.options.pending.has_value());
}

TEST(SimArguments, EveryOptionReachesItsField) {
  // Every option appears once except --fault, which appears twice, so the test also checks that a
  // repeated option adds to the earlier value rather than replacing it.
  const SimArguments a = Parse({"--port",
                                "4",
                                "--ports",
                                "/tmp/p",
                                "--model",
                                "2",
                                "--device-id",
                                "0x5F",
                                "--memory",
                                "m.mem",
                                "--journal",
                                "j.txt",
                                "--quiet",
                                "--wire-speed",
                                "--replace",
                                "--pieces",
                                "off",
                                "--seed",
                                "7",
                                "--boot-delay",
                                "0",
                                "--status",
                                "200,100,250,30",
                                "--cycles",
                                "10000",
                                "--rate",
                                "115200",
                                "--fault",
                                "silent",
                                "--fault",
                                "stray:3,late:100",
                                "--pending",
                                "0xC00:1530"});
  EXPECT_EQ(a.port, 4);
  EXPECT_EQ(a.portsFolder, "/tmp/p");
  EXPECT_EQ(a.options.model, vorn::sim::Model::Two);
  EXPECT_EQ(a.options.deviceId, 0x5F);
  EXPECT_EQ(a.options.memoryFile, "m.mem");
  EXPECT_EQ(a.options.journalFile, "j.txt");
  EXPECT_TRUE(a.quiet);
  EXPECT_TRUE(a.options.wireSpeed);
  EXPECT_TRUE(a.replace);
  // The word "off" for --pieces maps to kWholeReplies rather than to a count.
  EXPECT_EQ(a.options.pieces, vorn::sim::kWholeReplies);
  EXPECT_EQ(a.options.seed, 7u);
  EXPECT_EQ(a.options.bootDelayMs, 0);
  EXPECT_EQ(a.options.cycles, 10000);
  EXPECT_EQ(a.options.startBaud, 115200);
  // Repeated --fault values are kept in the order given, and a comma-separated value such as
  // "stray:3,late:100" stays one entry.
  EXPECT_EQ(a.options.faults, (std::vector<std::string>{"silent", "stray:3,late:100"}));
  ASSERT_TRUE(a.options.pending.has_value());
  // In "0xC00:1530" the address is read as hex (0xC00) and the part after the colon as the decimal
  // data count (1530).
  EXPECT_EQ(a.options.pending->programAddress, 0xC00u);
  EXPECT_EQ(a.options.pending->dataBytes, 1530);
}

// --help and --version stop the reading where they stand. The "--bogus" after --help is never
// refused, and options before them do not change the action.
TEST(SimArguments, HelpAndVersionEndTheReadingWhereverTheyStand) {
  EXPECT_EQ(Parse({"--port", "3", "--help", "--bogus"}).action, SimArguments::Action::Help);
  EXPECT_EQ(Parse({"-h"}).action, SimArguments::Action::Help);
  EXPECT_EQ(Parse({"--quiet", "--version"}).action, SimArguments::Action::Version);
}

TEST(SimArguments, WriteFirmwareTakesTheModelAndStartsNothing) {
  const SimArguments a = Parse({"--model", "2", "--write-firmware", "practice.hex"});
  EXPECT_EQ(a.action, SimArguments::Action::WriteFirmware);
  EXPECT_EQ(a.firmwareFile, "practice.hex");
  EXPECT_EQ(a.options.model, vorn::sim::Model::Two);
  // The "--write-firmware=p.hex" form with an equals sign is accepted, and a later --help still
  // overrides the write action.
  EXPECT_EQ(Parse({"--write-firmware=p.hex", "--help"}).action, SimArguments::Action::Help);
}

// Each case must be refused, and its reason must match the expected text exactly; the first
// argument labels any case that fails.
TEST(SimArguments, MistakesAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  // The cases probe range edges: port 16 and 0 lie outside 1 to 15, "4x" shows that trailing
  // characters are not ignored, and "--port" alone has no value. The pending N of 1536 is one past
  // 1535, and an address of 0x100 is not a multiple of 0x400.
  const Case cases[] = {
      {{"--port", "16"}, "option --port takes a port number 1 to 15, not \"16\""},
      {{"--port", "0"}, "option --port takes a port number 1 to 15, not \"0\""},
      {{"--port", "4x"}, "option --port takes a port number 1 to 15, not \"4x\""},
      {{"--port"}, "option --port needs a value"},
      {{"--model", "3"}, "option --model takes 1, 2 or 2C, not \"3\""},
      {{"--device-id", "0x10000"},
       "option --device-id takes a device id 0 to 0xFFFF, not \"0x10000\""},
      {{"--pieces", "0"}, "option --pieces takes 1 to 4096 or off, not \"0\""},
      {{"--seed", "-1"}, "option --seed takes a seed 0 to 2147483647, not \"-1\""},
      {{"--boot-delay", "10001"}, "option --boot-delay takes 0 to 10000 ms, not \"10001\""},
      {{"--cycles", "10001"}, "option --cycles takes 0 to 10000 cycles, not \"10001\""},
      {{"--rate", "12345"},
       "option --rate takes a rate the unit's UART has, such as 9600 or 115200, not \"12345\""},
      {{"--pending", "0x100:5"},
       "option --pending takes ADDR:N, ADDR a multiple of 0x400, N 0 to 1535, not \"0x100:5\""},
      {{"--pending", "0:1536"},
       "option --pending takes ADDR:N, ADDR a multiple of 0x400, N 0 to 1535, not \"0:1536\""},
      {{"--status", "1000,1,1,1"},
       "option --status takes F,W,P,V: four positive numbers, F below 1000 kHz, not "
       "\"1000,1,1,1\""},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SimArguments out;
    std::string why;
    // A fresh out and why for each case, so nothing from an earlier case can carry over into this
    // check.
    EXPECT_FALSE(ParseSimArguments(c.args, "/p", out, why)) << c.args[0];
    EXPECT_EQ(why, c.why) << c.args[0];
  }
  // An unknown fault names itself.
  SimArguments out;
  std::string why;
  // For an unknown fault only the presence of its name in the reason is checked, not the full
  // wording.
  EXPECT_FALSE(ParseSimArguments({"--fault", "gremlins"}, "/p", out, why));
  EXPECT_NE(why.find("gremlins"), std::string::npos) << why;
}

}  // namespace
