/*
 * Reads a program's arguments in order against its option table, and builds the error texts the
 * programs print. Each argument that starts with "--" is split at its first '=' and then matched
 * by name or alias. Its value is checked, then it is handed to the caller's take callback, and a
 * non-empty return from take ends the reading as the error.
 */
#include "base/command_line.h"

#include <algorithm>
#include <optional>

namespace vorn {

CommandLineRead ReadCommandLine(const std::vector<std::string>& args,
                                std::span<const OptionSpec> table,
                                const std::function<std::string(const GivenOption&)>& take) {
  CommandLineRead read;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string given = args[i];
    std::optional<std::string> value;
    // Only a "--" argument may carry "=value": "--port=3" gives the name "--port" and the value
    // "3", while "-p=3" stays whole and so is reported as an unknown option.
    if (const size_t eq = given.find('='); given.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = given.substr(eq + 1);
      given.resize(eq);
    }
    const auto known = std::find_if(table.begin(), table.end(), [&given](const OptionSpec& s) {
      return given == s.name || (!s.alias.empty() && given == s.alias);
    });
    if (known == table.end()) {
      // A lone "-" or a word that does not start with "-" is reported as an unexpected argument,
      // quoted exactly as it was given.
      read.error = given.rfind("-", 0) == 0 && given.size() > 1
                       ? "unknown option " + given
                       : "unexpected argument \"" + args[i] + "\"";
      return read;
    }
    if (known->kind != OptionKind::Value && value) {
      read.error = "option " + std::string(known->name) + " takes no value";
      return read;
    }
    // This comes after the value check, so "--help=x" is an error rather than the end of reading.
    if (known->kind == OptionKind::Ends) {
      read.ended = known->name;
      return read;
    }
    if (known->kind == OptionKind::Value && !value) {
      if (i + 1 >= args.size()) {
        read.error = "option " + std::string(known->name) + " needs a value";
        return read;
      }
      value = args[++i];
    }
    read.error = take(GivenOption{known->name, value.value_or("")});
    if (!read.error.empty()) return read;
  }
  return read;
}

std::string BadValue(std::string_view option, std::string_view wanted, std::string_view value,
                     std::string_view detail) {
  std::string text = "option " + std::string(option) + " takes " + std::string(wanted) +
                     ", not \"" + std::string(value) + "\"";
  if (!detail.empty()) text += " (" + std::string(detail) + ")";
  return text;
}

std::string WrongArgumentsLine(std::string_view program, std::string_view error) {
  return std::string(program) + ": " + std::string(error) + "; see " + std::string(program) +
         " --help";
}

}  // namespace vorn
