// The simulator's command line.
#include "sim/arguments.h"

#include <cstdlib>

#include "base/command_line.h"
#include "serial/port_naming.h"
#include "sim/uart.h"

namespace vorn::sim {

namespace {

// Every option the simulator takes: entries with OptionKind::Value carry a value, entries without
// a kind are bare flags, and --help (also accepted as -h) and --version are of the Ends kind,
// which ParseSimArguments recognises afterwards through read.ended.
constexpr OptionSpec kSimOptions[] = {
    {"--port", OptionKind::Value},
    {"--ports", OptionKind::Value},
    {"--model", OptionKind::Value},
    {"--device-id", OptionKind::Value},
    {"--memory", OptionKind::Value},
    {"--journal", OptionKind::Value},
    {"--status", OptionKind::Value},
    {"--pieces", OptionKind::Value},
    {"--seed", OptionKind::Value},
    {"--boot-delay", OptionKind::Value},
    {"--pending", OptionKind::Value},
    {"--cycles", OptionKind::Value},
    {"--rate", OptionKind::Value},
    {"--fault", OptionKind::Value},
    {"--write-firmware", OptionKind::Value},
    {"--wire-speed"},
    {"--quiet"},
    {"--replace"},
    {"--help", OptionKind::Ends, "-h"},
    {"--version", OptionKind::Ends},
};

// Base 0 lets strtol read decimal, 0x hex or leading-zero octal, so "0x41" gives 65 and "010"
// gives 8. The empty check is needed because strtol on "" leaves `end` at the terminator and
// returns 0. Trailing characters ("12ms") or a value outside [min, max] fail, and `value` is then
// left unchanged.
bool ParseInt(const std::string& text, long min, long max, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || v < min || v > max) return false;
  value = static_cast<int>(v);
  return true;
}

// One option; its error when the value is wrong.
std::string Take(const GivenOption& option, SimArguments& out) {
  Options& options = out.options;
  const std::string_view name = option.name;
  const std::string& v = option.value;
  const auto bad = [&](std::string_view wanted) { return BadValue(name, wanted, v); };
  // Each branch validates one option's value and stores it in `out` or `out.options`, returning
  // BadValue's message on a wrong value and an empty string otherwise; a value option given twice
  // keeps the later value, except --fault, which accumulates.
  if (name == "--port") {
    const std::optional<int> n = PortNumberFromText(v);
    if (!n) return bad("a port number 1 to 15");
    out.port = *n;
  } else if (name == "--ports") {
    if (v.empty()) return bad("a folder");
    out.portsFolder = v;
  } else if (name == "--model") {
    if (!ParseModel(v, options.model)) return bad("1, 2 or 2C");
  } else if (name == "--device-id") {
    if (!ParseInt(v, 0, 0xFFFF, options.deviceId)) return bad("a device id 0 to 0xFFFF");
  } else if (name == "--memory") {
    if (v.empty()) return bad("a file name");
    options.memoryFile = v;
  } else if (name == "--journal") {
    if (v.empty()) return bad("a file name");
    options.journalFile = v;
  } else if (name == "--write-firmware") {
    if (v.empty()) return bad("a file name");
    // Besides naming the file, this switches the action; ParseSimArguments later overrides it only
    // when --help or --version ended the reading.
    out.action = SimArguments::Action::WriteFirmware;
    out.firmwareFile = v;
  } else if (name == "--status") {
    if (!ParseInputPulse(v, options.pulse)) {
      return bad("F,W,P,V: four positive numbers, F below 1000 kHz");
    }
  } else if (name == "--pieces") {
    // "off" is tested before the number, so it maps to kWholeReplies rather than failing ParseInt.
    if (v == "off") {
      options.pieces = kWholeReplies;
    } else if (!ParseInt(v, 1, 4096, options.pieces)) {
      return bad("1 to 4096 or off");
    }
  } else if (name == "--seed") {
    int seed = 0;
    // Parsing into an int capped at 0x7FFFFFFF keeps the value representable before the cast to
    // uint32_t; larger seeds are refused.
    if (!ParseInt(v, 0, 0x7FFFFFFF, seed)) return bad("a seed 0 to 2147483647");
    options.seed = static_cast<uint32_t>(seed);
  } else if (name == "--boot-delay") {
    if (!ParseInt(v, 0, 10000, options.bootDelayMs)) return bad("0 to 10000 ms");
  } else if (name == "--pending") {
    // Parsing into a fresh PendingWrite means a wrong value leaves any earlier options.pending
    // untouched.
    PendingWrite pending{};
    if (!ParsePendingWrite(v, pending)) {
      return bad("ADDR:N, ADDR a multiple of 0x400, N 0 to 1535");
    }
    options.pending = pending;
  } else if (name == "--cycles") {
    if (!ParseInt(v, 0, 10000, options.cycles)) return bad("0 to 10000 cycles");
  } else if (name == "--rate") {
    // Two checks: ParseInt bounds the number, then IsUnitBaud requires it to be a rate the
    // simulated UART offers.
    if (!ParseInt(v, 1, 10'000'000, options.startBaud) || !IsUnitBaud(options.startBaud)) {
      return bad("a rate the unit's UART has, such as 9600 or 115200");
    }
  } else if (name == "--fault") {
    // The faults are parsed into a throwaway vector only to validate the text and obtain `why`;
    // the raw text is what is kept, one options.faults entry per --fault given.
    std::vector<Fault> check;
    if (std::string why; !ParseFaults(v, check, why)) {
      return BadValue(name, "NAME or NAME:N as --help lists them", v, why);
    }
    options.faults.push_back(v);
  } else if (name == "--wire-speed") {
    options.wireSpeed = true;
  } else if (name == "--quiet") {
    out.quiet = true;
  } else if (name == "--replace") {
    out.replace = true;
  }
  return {};
}

}  // namespace

// Resetting `out` first means nothing survives from an earlier call; the given default folder is
// set before reading so that --ports can overwrite it.
bool ParseSimArguments(const std::vector<std::string>& args, const std::string& portsFolder,
                       SimArguments& out, std::string& error) {
  out = SimArguments{};
  out.portsFolder = portsFolder;
  const CommandLineRead read = ReadCommandLine(
      args, kSimOptions, [&out](const GivenOption& option) { return Take(option, out); });
  // Any error, whether from Take or from ReadCommandLine itself, ends parsing with read.error as
  // the reason.
  if (!read.error.empty()) {
    error = read.error;
    return false;
  }
  // Setting the action after all options are read lets --help or --version win over an earlier
  // --write-firmware.
  if (read.ended == "--help") out.action = SimArguments::Action::Help;
  if (read.ended == "--version") out.action = SimArguments::Action::Version;
  return true;
}

}  // namespace vorn::sim
