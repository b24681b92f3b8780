#pragma once
// One option of a program's command line, as both programs take them: "--name value" or
// "--name=value" for the options that take a value, "--name" alone for the others.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct CommandLineOption {
  std::string name;                  // "--port", "-h", or whatever was given
  std::optional<std::string> value;  // set for the options that take one
  std::string error;                 // set when the option and its value do not fit
};

// Reads the option at args[i] and, when it takes a value as the next argument, that value
// too (i is left on the last argument used). `withValue` names the options that take one.
CommandLineOption NextOption(const std::vector<std::string>& args, size_t& i,
                             std::initializer_list<std::string_view> withValue);

}  // namespace vorn
