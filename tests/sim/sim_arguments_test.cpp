// The simulator's command line: every option read into what the program runs with, and
// each mistake refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/arguments.h"

namespace {

using vorn::sim::ParseSimArguments;
using vorn::sim::SimArguments;

SimArguments Parse(const std::vector<std::string>& args) {
  SimArguments out;
  std::string why;
  EXPECT_TRUE(ParseSimArguments(args, "/default/ports", out, why)) << why;
  return out;
}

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
  EXPECT_EQ(a.options.pieces, vorn::sim::kWholeReplies);
  EXPECT_EQ(a.options.seed, 7u);
  EXPECT_EQ(a.options.bootDelayMs, 0);
  EXPECT_EQ(a.options.cycles, 10000);
  EXPECT_EQ(a.options.startBaud, 115200);
  EXPECT_EQ(a.options.faults, (std::vector<std::string>{"silent", "stray:3,late:100"}));
  ASSERT_TRUE(a.options.pending.has_value());
  EXPECT_EQ(a.options.pending->programAddress, 0xC00u);
  EXPECT_EQ(a.options.pending->dataBytes, 1530);
}

TEST(SimArguments, HelpAndVersionEndTheReadingWhereverTheyStand) {
  EXPECT_EQ(Parse({"--port", "3", "--help", "--bogus"}).action, SimArguments::Action::Help);
  EXPECT_EQ(Parse({"-h"}).action, SimArguments::Action::Help);
  EXPECT_EQ(Parse({"--quiet", "--version"}).action, SimArguments::Action::Version);
}

TEST(SimArguments, MistakesAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"--port", "16"}, "port is 1..15"},
      {{"--port", "0"}, "port is 1..15"},
      {{"--port", "4x"}, "port is 1..15"},
      {{"--port"}, "--port needs a value"},
      {{"--model", "3"}, "model is 1, 2 or 2C"},
      {{"--device-id", "0x10000"}, "device id is 0..0xFFFF"},
      {{"--pieces", "0"}, "--pieces takes 1..4096 or off"},
      {{"--seed", "-1"}, "seed is 0..2147483647"},
      {{"--boot-delay", "10001"}, "boot delay is 0..10000 ms"},
      {{"--cycles", "10001"}, "cycles is 0..10000"},
      {{"--rate", "12345"}, "--rate takes a rate the unit's UART has, such as 9600 or 115200"},
      {{"--pending", "0x100:5"}, "--pending takes ADDR:N, ADDR a multiple of 0x400, N 0..1535"},
      {{"--pending", "0:1536"}, "--pending takes ADDR:N, ADDR a multiple of 0x400, N 0..1535"},
      {{"--status", "1000,1,1,1"},
       "--status takes F,W,P,V: four positive numbers, F below 1000 kHz"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SimArguments out;
    std::string why;
    EXPECT_FALSE(ParseSimArguments(c.args, "/p", out, why)) << c.args[0];
    EXPECT_EQ(why, c.why) << c.args[0];
  }
  // An unknown fault names itself.
  SimArguments out;
  std::string why;
  EXPECT_FALSE(ParseSimArguments({"--fault", "gremlins"}, "/p", out, why));
  EXPECT_NE(why.find("gremlins"), std::string::npos) << why;
}

}  // namespace
