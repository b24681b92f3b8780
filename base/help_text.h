#pragma once
// A program's --help, written once for both platforms. Where Linux and Windows say the
// same, a piece is written once (Both); where they differ, each platform's words stand side
// by side in one Words. The options are one table per program: the reader takes their names
// from it, --help their lines, and the README's check compares its option table with it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"

namespace vorn {

enum class Platform { Linux, Windows };
#ifdef _WIN32
inline constexpr Platform kThisPlatform = Platform::Windows;
#else
inline constexpr Platform kThisPlatform = Platform::Linux;
#endif

// One piece of text in each platform's words; an empty one is left out there.
struct Words {
  std::string_view onLinux;
  std::string_view onWindows;
  constexpr std::string_view On(Platform platform) const {
    return platform == Platform::Windows ? onWindows : onLinux;
  }
};
constexpr Words Both(std::string_view text) { return {text, text}; }

// One option: what the reader takes and what --help says of it.
struct HelpOption {
  OptionSpec entry;
  std::string_view value;  // "N", "FILE"; empty for a flag
  Words meaning;           // its lines, "\n" between them, without indent
};

// One row of "Exit status": the status as the platform reports it, and what it means.
struct ExitRow {
  Words status;  // "0", "1", ...; empty on a platform that has no such ending
  Words meaning;
};

// The reader's table, in the order of the help's.
std::vector<OptionSpec> OptionSpecs(std::span<const HelpOption> options);

// The pieces one after the other, each in `platform`'s words.
std::string Joined(std::span<const Words> pieces, Platform platform);

// "  --port N      the serial port ..." with the meaning from `column` on; an option
// whose name and value reach the column get their meaning from the next line on.
std::string OptionLines(std::span<const HelpOption> options, Platform platform, size_t column);
// "  0   done": the same for the exit statuses.
std::string ExitLines(std::span<const ExitRow> rows, Platform platform, size_t column);

}  // namespace vorn
