#pragma once
// The command line of every program of the suite: one reader of the options against the
// program's table, and one form for every wrong argument, printed as
//
//   flash: unknown option --prot; see flash --help
//
// with exit status 2. An option that takes a value is given as "--name value" or
// "--name=value"; a later option replaces an earlier one, as each program applies them in
// order.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The exit status of a program whose command line is wrong.
inline constexpr int kExitWrongArguments = 2;

enum class OptionKind {
  Flag,   // "--quiet": no value
  Value,  // "--port N" or "--port=N"
  Ends,   // "--help", "--version": reading stops there, whatever follows
};
struct OptionSpec {
  std::string_view name;  // "--port"
  OptionKind kind = OptionKind::Flag;
  std::string_view alias = {};  // "-h" for "--help"
};

struct GivenOption {
  std::string_view name;  // the table's name, also when the alias was given
  std::string value;      // for OptionKind::Value
};

struct CommandLineRead {
  std::string_view ended;  // the OptionKind::Ends option met, if any
  std::string error;       // what is wrong, for WrongArgumentsLine; empty when all is well
};

// Reads `args` (the arguments after the program's name) against `table`, handing each
// option to `take` in order. `take` returns "" when it accepts the option, else the error
// (BadValue's text). Reading stops at the first error or at an OptionKind::Ends option.
CommandLineRead ReadCommandLine(const std::vector<std::string>& args,
                                std::span<const OptionSpec> table,
                                const std::function<std::string(const GivenOption&)>& take);

// `option --port takes a port number 1 to 15, not "x"`, and `detail` in brackets after
// it when given.
std::string BadValue(std::string_view option, std::string_view wanted, std::string_view value,
                     std::string_view detail = {});

// The one line a program prints to standard error before it exits with
// kExitWrongArguments: "flash: unknown option --prot; see flash --help".
std::string WrongArgumentsLine(std::string_view program, std::string_view error);

}  // namespace vorn
