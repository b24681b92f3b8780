// Each program's help speaks of the platform it was built for: on Windows of COM ports in
// Device Manager, %LOCALAPPDATA%, the console and the two command prompts, and of nothing
// that only Linux has; on Linux the other way round.
#include <gtest/gtest.h>

#include <string>

#include "panel/cli/headless_run.h"
#include "updater/cli/flash_cli.h"

namespace {

struct HelpText {
  const char* program;
  std::string text;
};

std::vector<HelpText> Helps() {
  return {{"flash", vorn::updater::FlashHelp()}, {"vornctl", vorn::panel::HeadlessHelp()}};
}

#ifdef _WIN32
// Words of Linux that a Windows technician has no use for.
constexpr const char* kForeignWords[] = {
    "XDG", "/dev/",   "dialout", "SIGTERM",    "SIGHUP",        "SIGINT", "bash",
    "~/.", ".config", ".local",  "vorn7q-sim", "symbolic link", "/usr/",  "Linux",
};
// What every Windows help names.
constexpr const char* kOwnWords[] = {"COMn",           "Device Manager", "Ctrl+C",
                                     "console window", "PowerShell",     "%ERRORLEVEL%",
                                     "$LASTEXITCODE"};
#else
constexpr const char* kForeignWords[] = {
    "%LOCALAPPDATA%", "Device Manager", "%ERRORLEVEL%", "$LASTEXITCODE", "PowerShell",
    "for /L",         ".exe",           "Ctrl+Break",   "-1073741510",
};
constexpr const char* kOwnWords[] = {"COMn", "Ctrl+C", "SIGTERM", "ports folder"};
#endif

TEST(HelpWords, NoWordOfTheOtherPlatform) {
  for (const HelpText& help : Helps()) {
    for (const char* word : kForeignWords) {
      EXPECT_EQ(help.text.find(word), std::string::npos)
          << help.program << " --help names \"" << word << "\"";
    }
  }
}

TEST(HelpWords, NamesWhatThisPlatformHas) {
  for (const HelpText& help : Helps()) {
    for (const char* word : kOwnWords) {
      EXPECT_NE(help.text.find(word), std::string::npos)
          << help.program << " --help does not name \"" << word << "\"";
    }
  }
#ifdef _WIN32
  const std::string flash = vorn::updater::FlashHelp();
  for (const char* word : {"%LOCALAPPDATA%\\vorn7q\\updates.csv", "flash.ini", "for /L",
                           "-1073741510", ".\\flash.exe"}) {
    EXPECT_NE(flash.find(word), std::string::npos) << "flash --help does not name " << word;
  }
#endif
}

}  // namespace
