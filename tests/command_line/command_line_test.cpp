// Wrong arguments of the three programs: each program's own table through the one reader,
// and each program as it prints the line and ends with 2.
#include "base/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "panel/cli/headless_run.h"
#include "sim/arguments.h"
#include "tests/support/temp_ports.h"
#include "updater/cli/flash_cli.h"
#include "vorn_version.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// What each program's parser makes of `args`: its error, "" when it accepts them.
std::string ErrorOf(const std::string& program, const std::vector<std::string>& args) {
  // Only "flash" and "vornctl" are matched by name; any other program name, "vorn7q-sim" included,
  // falls through to the sim parser.
  if (program == "flash") return updater::ParseFlashArguments(args).error;
  if (program == "vornctl") return panel::ParseHeadlessArguments(args).error;
  // The sim parser fills `out` and `error` instead of returning a result; only `error` is read
  // here and `out` is dropped. The fixed "/ports" string is passed as its second argument.
  sim::SimArguments out;
  std::string error;
  sim::ParseSimArguments(args, "/ports", out, error);
  return error;
}

// One table row: `program` picks the parser in ErrorOf and is the prefix of the printed line, and
// `line` is that line exactly, without its newline.
struct WrongCase {
  std::string program;
  std::vector<std::string> args;
  std::string line;  // as printed on standard error
};

// A function-local static, built once on the first call and then shared by every later caller.
const std::vector<WrongCase>& WrongCases() {
  static const std::vector<WrongCase> cases = {
      // Unknown options and stray words.
      {"flash", {"--prot", "5"}, "flash: unknown option --prot; see flash --help"},
      {"vornctl", {"--prot", "5"}, "vornctl: unknown option --prot; see vornctl --help"},
      {"vorn7q-sim", {"--prot", "5"}, "vorn7q-sim: unknown option --prot; see vorn7q-sim --help"},
      {"vornctl",
       {"-platform", "offscreen"},
       "vornctl: unknown option -platform; see vornctl --help"},
      {"flash",
       {"VORN7QC_V0200.hex"},
       "flash: unexpected argument \"VORN7QC_V0200.hex\"; see flash --help"},
      {"vorn7q-sim", {"4"}, "vorn7q-sim: unexpected argument \"4\"; see vorn7q-sim --help"},
      // A value missing, or given to an option that takes none.
      {"flash", {"--port"}, "flash: option --port needs a value; see flash --help"},
      {"vornctl",
       {"--quiet", "--seconds"},
       "vornctl: option --seconds needs a value; see vornctl --help"},
      {"vorn7q-sim",
       {"--model"},
       "vorn7q-sim: option --model needs a value; see vorn7q-sim --help"},
      {"flash", {"--yes=1"}, "flash: option --yes takes no value; see flash --help"},
      {"vornctl", {"--quiet=yes"}, "vornctl: option --quiet takes no value; see vornctl --help"},
      {"vorn7q-sim",
       {"--replace=COM4"},
       "vorn7q-sim: option --replace takes no value; see vorn7q-sim --help"},
      {"flash", {"--help=all"}, "flash: option --help takes no value; see flash --help"},
      // A wrong value, both ways of giving it.
      {"flash",
       {"--port", "16"},
       "flash: option --port takes a port number 1 to 15, not \"16\"; see flash --help"},
      {"vornctl",
       {"--port=COM4"},
       "vornctl: option --port takes a port number 1 to 15, not \"COM4\"; see vornctl --help"},
      {"vorn7q-sim",
       {"--port", "0x4"},
       "vorn7q-sim: option --port takes a port number 1 to 15, not \"0x4\"; see vorn7q-sim "
       "--help"},
      {"flash", {"--file="}, "flash: option --file takes a file name, not \"\"; see flash --help"},
      {"vornctl",
       {"--record", ""},
       "vornctl: option --record takes a file name, not \"\"; see vornctl --help"},
      {"vorn7q-sim",
       {"--write-firmware="},
       "vorn7q-sim: option --write-firmware takes a file name, not \"\"; see vorn7q-sim --help"},
      {"vornctl",
       {"--seconds", "5s"},
       "vornctl: option --seconds takes a number of seconds, not \"5s\"; see vornctl --help"},
      {"vorn7q-sim",
       {"--model", "3"},
       "vorn7q-sim: option --model takes 1, 2 or 2C, not \"3\"; see vorn7q-sim --help"},
      {"vorn7q-sim",
       {"--fault", "gremlins"},
       "vorn7q-sim: option --fault takes NAME or NAME:N as --help lists them, not \"gremlins\" "
       "(unknown fault \"gremlins\"); see vorn7q-sim --help"},
      // The first mistake is the one told; what follows is not read.
      {"flash",
       {"--port", "x", "--help"},
       "flash: option --port takes a port number 1 to 15, not \"x\"; see flash --help"},
      {"vorn7q-sim",
       {"--bogus", "--port", "99"},
       "vorn7q-sim: unknown option --bogus; see vorn7q-sim --help"},
  };
  return cases;
}

// Each row goes through the program's own parser and then through WrongArgumentsLine. This checks
// both the parser's wording and the common form "program: error; see program --help".
TEST(WrongArguments, EachProgramsTableGivesTheOneForm) {
  for (const WrongCase& c : WrongCases()) {
    // SCOPED_TRACE tags any failure inside the loop with the program and its arguments, so the
    // failing row can be found.
    SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
    const std::string error = ErrorOf(c.program, c.args);
    // ASSERT ends the test at the first row the parser accepts, since formatting an empty error
    // would prove nothing.
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(WrongArgumentsLine(c.program, error), c.line);
  }
  // A mistaken maintenance code is never repeated back, whatever the mistake.
  EXPECT_THAT(ErrorOf("flash", {"--code", "WAXEN", "--bogus"}), Not(::testing::HasSubstr("WAXEN")));
}

TEST(WrongArguments, HelpAndVersionEndTheReadingAndEveryProgramTakesBoth) {
  // The loop variable is a std::string copied from each const char*, so ErrorOf's comparisons with
  // == compare text.
  for (const std::string program : {"flash", "vornctl", "vorn7q-sim"}) {
    SCOPED_TRACE(program);
    // "--version --bogus" and "--help --port x" must also give "": once help or version is read,
    // the arguments after it are never checked.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--version", "--bogus"}, {"--help", "--port", "x"}}) {
      EXPECT_EQ(ErrorOf(program, args), "") << ::testing::PrintToString(args);
    }
  }
}

// exitCode stays -1 unless the shell exits normally.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program with `args`, without a display, in a folder of its own with an empty ports
// folder (nothing is to be opened either way).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  // TempPorts gives a fresh folder. The command runs inside it, so out.txt and err.txt are written
  // there and read back from it.
  testing::TempPorts ports;
  const fs::path folder = ports.Root();
  // `env -u` drops DISPLAY and WAYLAND_DISPLAY so the program starts without a display. Each word
  // is put in single quotes so the shell passes it as one argument.
  std::string command =
      "cd '" + folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // Standard output and standard error go to separate files so each can be compared on its own.
  // Standard input comes from /dev/null, so a program that reads input gets end of file at once.
  command += " >out.txt 2>err.txt </dev/null";
  const int status = std::system(command.c_str());
  ProgramRun r;
  // A run ended by a signal is not WIFEXITED and so reports -1, which matches no expected exit
  // code.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadAll(folder / "out.txt");
  r.err = ReadAll(folder / "err.txt");
  return r;
}

TEST(WrongArguments, EachProgramPrintsTheLineAndEndsWith2) {
  // Each entry pairs the path of a built program with the name it must print as the prefix of its
  // error line.
  const struct {
    const char* path;
    const char* name;
  } programs[] = {
      {FLASH_PROGRAM, "flash"}, {VORNCTL_PROGRAM, "vornctl"}, {VORN7Q_SIM_PROGRAM, "vorn7q-sim"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    const ProgramRun r = RunProgram(p.path, {"--prot", "5"});
    // kExitWrongArguments is the code every program must end with on a wrong argument, the 2 the
    // test name speaks of.
    EXPECT_EQ(r.exitCode, kExitWrongArguments);
    // Standard error must hold exactly the one line and its newline, with nothing printed before
    // or after it.
    EXPECT_EQ(r.err, std::string(p.name) + ": unknown option --prot; see " + p.name + " --help\n");
    // Nothing goes to standard output when the arguments are wrong.
    EXPECT_EQ(r.out, "");
  }
}

TEST(Version, EachProgramNamesItsOwnVersionAndTheSuites) {
  const struct {
    const char* path;
    const char* line;
  } programs[] = {
      {FLASH_PROGRAM, "flash " VORN_FLASH_VERSION " (VORN-7Q suite " VORN_SUITE_VERSION ")"},
      {VORNCTL_PROGRAM, "vornctl " VORN_PANEL_VERSION " (VORN-7Q suite " VORN_SUITE_VERSION ")"},
      {VORN7Q_SIM_PROGRAM,
       "vorn7q-sim " VORN_SUITE_VERSION " (VORN-7Q suite " VORN_SUITE_VERSION ")"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.path);
    // "--version" alone must end with 0 and print its single line on standard output; standard
    // error is not checked.
    const ProgramRun r = RunProgram(p.path, {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(p.line) + "\n");
  }
}

}  // namespace
}  // namespace vorn
