// The README's option and exit-status tables of both command lines against the programs'
// own tables, from which --help is made: the same options with the same values, in the
// same order, and the same exit statuses. A new option, or a row the README lacks, fails
// here before a technician reads the wrong table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/help_text.h"
#include "panel/cli/headless_run.h"
#include "updater/cli/flash_cli.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first cells of the table headed `header` in the README's section `heading` (up to
// the next heading), one per row, without their backquotes.
std::vector<std::string> FirstCells(const std::string& readme, const std::string& heading,
                                    const std::string& header) {
  std::vector<std::string> cells;
  std::istringstream lines(readme);
  std::string line;
  bool inSection = false;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.rfind("#", 0) == 0) {
      if (inSection) break;
      inSection = line == heading;
      continue;
    }
    if (!inSection) continue;
    if (line == header) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|", 0) != 0) break;
    if (line.rfind("|---", 0) == 0) continue;
    std::string cell = line.substr(1, line.find('|', 1) - 1);
    std::erase(cell, '`');
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
  }
  return cells;
}

// "--port N" for each option a run takes (--help and --version end the reading instead).
std::vector<std::string> OptionCells(std::span<const vorn::HelpOption> options) {
  std::vector<std::string> cells;
  for (const vorn::HelpOption& option : options) {
    if (option.entry.kind == vorn::OptionKind::Ends) continue;
    std::string cell(option.entry.name);
    if (!option.value.empty()) cell += " " + std::string(option.value);
    cells.push_back(cell);
  }
  return cells;
}

std::vector<std::string> ExitCells(std::span<const vorn::ExitRow> rows) {
  std::vector<std::string> cells;
  for (const vorn::ExitRow& row : rows) {
    const std::string_view status = row.status.On(vorn::Platform::Linux);
    if (!status.empty()) cells.emplace_back(status);
  }
  return cells;
}

struct CommandLine {
  const char* program;
  const char* heading;  // the README's section of its command line
  std::vector<std::string> options;
  std::vector<std::string> exits;
};

std::vector<CommandLine> CommandLines() {
  return {{"vornctl", "### Without a window", OptionCells(vorn::panel::HeadlessOptionTable()),
           ExitCells(vorn::panel::HeadlessExitTable())},
          {"flash", "### From the command line", OptionCells(vorn::updater::FlashOptionTable()),
           ExitCells(vorn::updater::FlashExitTable())}};
}

TEST(ReadmeOptions, TheReadmesTablesAreTheProgramsOwn) {
  const std::string readme = ReadFile(VORN_README);
  ASSERT_FALSE(readme.empty()) << VORN_README;
  for (const CommandLine& command : CommandLines()) {
    EXPECT_EQ(FirstCells(readme, command.heading, "| Option | Meaning |"), command.options)
        << command.program << ": the README's options, against --help's";
    EXPECT_EQ(FirstCells(readme, command.heading, "| Status | Meaning |"), command.exits)
        << command.program << ": the README's exit statuses, against --help's";
  }
}

// The Windows README (packaging/README-windows.txt) says each program's exit statuses in
// the words of the Windows --help, row for row.
TEST(ReadmeOptions, TheWindowsReadmesExitStatusesAreTheHelps) {
  const std::string readme = ReadFile(VORN_README_WINDOWS);
  ASSERT_FALSE(readme.empty()) << VORN_README_WINDOWS;
  struct Exits {
    const char* program;
    std::span<const vorn::ExitRow> rows;
  };
  for (const Exits& exits : {Exits{"flash", vorn::updater::FlashExitTable()},
                             Exits{"vornctl", vorn::panel::HeadlessExitTable()}}) {
    const std::string section = std::string("\n") + exits.program + ":\n" +
                                vorn::ExitLines(exits.rows, vorn::Platform::Windows, 6) + "\n";
    EXPECT_NE(readme.find(section), std::string::npos)
        << "README-windows.txt lacks, word for word:" << section;
  }
}

}  // namespace
