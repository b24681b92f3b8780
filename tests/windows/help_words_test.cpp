// Each program's help speaks of the platform it is for: on Windows of COM ports in Device
// Manager, %LOCALAPPDATA%, the console and the two command prompts, and of nothing that
// only Linux has; on Linux the other way round. Both platforms' texts are made in every
// tree, so each is checked here on Linux as well as under Wine; the built program prints
// its own platform's.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>
#include <string_view>

#include "base/help_text.h"
#include "base/stop_signals.h"
#include "panel/cli/headless_run.h"
#include "updater/cli/flash_cli.h"

namespace {

using vorn::Platform;

struct HelpText {
  const char* program;
  std::string text;
};

std::vector<HelpText> Helps(Platform platform) {
  return {{"flash", vorn::updater::FlashHelp(platform)},
          {"vornctl", vorn::panel::HeadlessHelp(platform)}};
}

// `word` in `text` as a word of its own: "apt" is not in "captures", nor "pty" in "empty".
bool Names(const std::string& text, std::string_view word) {
  const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && letter(text[at - 1]) && letter(word.front());
    const size_t end = at + word.size();
    const bool after = end < text.size() && letter(text[end]) && letter(word.back());
    if (!before && !after) return true;
  }
  return false;
}

struct PlatformWords {
  Platform platform;
  std::vector<const char*> foreign;  // words of the other platform
  std::vector<const char*> own;      // what every help of this platform names
};

const PlatformWords kWords[] = {
    {Platform::Windows,
     {"XDG",  "/dev/",   "dialout", "SIGTERM",    "SIGHUP",        "SIGINT",     "bash",
      "~/.",  ".config", ".local",  "vorn7q-sim", "symbolic link", "/usr/",      "Linux",
      "sudo", "apt",     "pty",     ".deb",       "flash.exe",     "vornctl.exe"},
     {"COMn", "Device Manager", "Ctrl+C", "console window", "PowerShell", "%ERRORLEVEL%",
      "$LASTEXITCODE", "-1073741510"}},
    {Platform::Linux,
     {"%LOCALAPPDATA%", "Device Manager", "%ERRORLEVEL%", "$LASTEXITCODE", "PowerShell", "for /L",
      ".exe", "Ctrl+Break", "-1073741510", "Documents\\"},
     {"COMn", "Ctrl+C", "SIGTERM", "ports folder"}},
};

TEST(HelpWords, NoWordOfTheOtherPlatform) {
  for (const PlatformWords& words : kWords) {
    for (const HelpText& help : Helps(words.platform)) {
      for (const char* word : words.foreign) {
        EXPECT_FALSE(Names(help.text, word))
            << help.program << " --help ("
            << (words.platform == Platform::Linux ? "Linux" : "Windows") << ") names \"" << word
            << "\"";
      }
    }
  }
}

TEST(HelpWords, NamesWhatThisPlatformHas) {
  for (const PlatformWords& words : kWords) {
    for (const HelpText& help : Helps(words.platform)) {
      for (const char* word : words.own) {
        EXPECT_TRUE(Names(help.text, word))
            << help.program << " --help ("
            << (words.platform == Platform::Linux ? "Linux" : "Windows") << ") does not name \""
            << word << "\"";
      }
    }
  }
  const std::string flash = vorn::updater::FlashHelp(Platform::Windows);
  for (const char* word :
       {"%LOCALAPPDATA%\\vorn7q\\updates.csv", "flash.ini", "for /L", "0xC000013A", ".\\flash"}) {
    EXPECT_NE(flash.find(word), std::string::npos) << "flash --help does not name " << word;
  }
}

// The usage lines and examples name the command as it is typed, on Windows too (the
// console face, flash.com and vornctl.com, is found by that name).
TEST(HelpWords, UsageNamesTheCommandAsTyped) {
  for (const Platform platform : {Platform::Linux, Platform::Windows}) {
    EXPECT_EQ(vorn::updater::FlashHelp(platform).rfind("Usage: flash [--port N]", 0), 0u);
    EXPECT_EQ(vorn::panel::HeadlessHelp(platform).rfind("Usage: vornctl [--port N]", 0), 0u);
  }
}

// The built program's help is its platform's.
TEST(HelpWords, TheProgramPrintsItsOwnPlatformsText) {
  EXPECT_EQ(vorn::updater::FlashHelp(), vorn::updater::FlashHelp(vorn::kThisPlatform));
  EXPECT_EQ(vorn::panel::HeadlessHelp(), vorn::panel::HeadlessHelp(vorn::kThisPlatform));
  EXPECT_NE(vorn::updater::FlashHelp(Platform::Linux), vorn::updater::FlashHelp(Platform::Windows));
#ifdef _WIN32
  EXPECT_EQ(vorn::kThisPlatform, Platform::Windows);
#else
  EXPECT_EQ(vorn::kThisPlatform, Platform::Linux);
#endif
}

// What vornctl prints when a stop request ended it (and what the windows say of it): on
// Windows the keys and the console, never a signal's name.
TEST(HelpWords, StopRequestsInThePlatformsWords) {
  struct Case {
    int signo;
    const char* text;
  };
#ifdef _WIN32
  const Case cases[] = {{SIGINT, "stopped by Ctrl+C"},
                        {SIGBREAK, "stopped by Ctrl+Break"},
                        {SIGTERM, "the console was closed"}};
#else
  const Case cases[] = {{SIGINT, "stopped by SIGINT"},
                        {SIGTERM, "stopped by SIGTERM"},
                        {SIGHUP, "stopped by SIGHUP"}};
#endif
  for (const Case& c : cases) EXPECT_EQ(vorn::StopRequestText(c.signo), c.text) << c.signo;
}

// The rows of an option table: the meaning from the column on, its further lines indented
// to it, a head that reaches the column with its meaning on the next line, and a piece
// that a platform has not got left out there.
TEST(HelpText, RowsOfTheTables) {
  constexpr vorn::HelpOption kOptions[] = {
      {{"--port", vorn::OptionKind::Value}, "N", vorn::Both("the port\nof the unit")},
      {{"--start-word", vorn::OptionKind::Value}, "XXXXXX", vorn::Both("a word")},
      {{"--quiet"}, "", {"", "quiet on Windows"}},
  };
  EXPECT_EQ(vorn::OptionLines(kOptions, Platform::Linux, 12),
            "  --port N  the port\n"
            "            of the unit\n"
            "  --start-word XXXXXX\n"
            "            a word\n");
  EXPECT_EQ(vorn::OptionLines(kOptions, Platform::Windows, 12),
            "  --port N  the port\n"
            "            of the unit\n"
            "  --start-word XXXXXX\n"
            "            a word\n"
            "  --quiet   quiet on Windows\n");
  constexpr vorn::ExitRow kExits[] = {{vorn::Both("0"), vorn::Both("done")},
                                      {{"a signal", "-1073741510"}, {"by SIGINT", "by Ctrl+C"}}};
  EXPECT_EQ(vorn::ExitLines(kExits, Platform::Linux, 6),
            "  0   done\n"
            "  a signal\n"
            "      by SIGINT\n");
  EXPECT_EQ(vorn::ExitLines(kExits, Platform::Windows, 6),
            "  0   done\n"
            "  -1073741510\n"
            "      by Ctrl+C\n");
  const std::vector<vorn::OptionSpec> specs = vorn::OptionSpecs(kOptions);
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_EQ(specs[1].name, "--start-word");
  EXPECT_EQ(specs[1].kind, vorn::OptionKind::Value);
  EXPECT_EQ(specs[2].name, "--quiet");
}

}  // namespace
