// The simulator's command line.
#include "sim/arguments.h"

#include <cstdlib>

#include "serial/port_naming.h"
#include "sim/uart.h"

namespace vorn::sim {

namespace {

bool ParseInt(const std::string& text, long min, long max, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || v < min || v > max) return false;
  value = static_cast<int>(v);
  return true;
}

// One option that takes a value; false with `error` set when the value is wrong or the
// option unknown.
bool TakeValue(const std::string& arg, const std::string& v, SimArguments& out,
               std::string& error) {
  Options& options = out.options;
  auto fail = [&error](const std::string& why) {
    error = why;
    return false;
  };
  if (arg == "--port") {
    if (!ParseInt(v, kFirstPort, kLastPort, out.port)) return fail("port is 1..15");
  } else if (arg == "--ports") {
    out.portsFolder = v;
  } else if (arg == "--model") {
    if (!ParseModel(v, options.model)) return fail("model is 1, 2 or 2C");
  } else if (arg == "--device-id") {
    if (!ParseInt(v, 0, 0xFFFF, options.deviceId)) return fail("device id is 0..0xFFFF");
  } else if (arg == "--memory") {
    options.memoryFile = v;
  } else if (arg == "--journal") {
    options.journalFile = v;
  } else if (arg == "--status") {
    if (!ParseInputPulse(v, options.pulse)) {
      return fail("--status takes F,W,P,V: four positive numbers, F below 1000 kHz");
    }
  } else if (arg == "--pieces") {
    if (v == "off") {
      options.pieces = kWholeReplies;
    } else if (!ParseInt(v, 1, 4096, options.pieces)) {
      return fail("--pieces takes 1..4096 or off");
    }
  } else if (arg == "--seed") {
    int seed = 0;
    if (!ParseInt(v, 0, 0x7FFFFFFF, seed)) return fail("seed is 0..2147483647");
    options.seed = static_cast<uint32_t>(seed);
  } else if (arg == "--boot-delay") {
    if (!ParseInt(v, 0, 10000, options.bootDelayMs)) return fail("boot delay is 0..10000 ms");
  } else if (arg == "--pending") {
    PendingWrite pending{};
    if (!ParsePendingWrite(v, pending)) {
      return fail("--pending takes ADDR:N, ADDR a multiple of 0x400, N 0..1535");
    }
    options.pending = pending;
  } else if (arg == "--cycles") {
    if (!ParseInt(v, 0, 10000, options.cycles)) return fail("cycles is 0..10000");
  } else if (arg == "--rate") {
    if (!ParseInt(v, 1, 10'000'000, options.startBaud) || !IsUnitBaud(options.startBaud)) {
      return fail("--rate takes a rate the unit's UART has, such as 9600 or 115200");
    }
  } else if (arg == "--fault") {
    std::vector<Fault> check;
    if (!ParseFaults(v, check, error)) return false;
    options.faults.push_back(v);
  } else {
    return fail("unknown option " + arg);
  }
  return true;
}

}  // namespace

bool ParseSimArguments(const std::vector<std::string>& args, const std::string& portsFolder,
                       SimArguments& out, std::string& error) {
  out = SimArguments{};
  out.portsFolder = portsFolder;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.action = SimArguments::Action::Help;
      return true;
    }
    if (arg == "--version") {
      out.action = SimArguments::Action::Version;
      return true;
    }
    if (arg == "--wire-speed") {
      out.options.wireSpeed = true;
    } else if (arg == "--quiet") {
      out.quiet = true;
    } else if (arg == "--replace") {
      out.replace = true;
    } else if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return false;
    } else if (!TakeValue(arg, args[++i], out, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace vorn::sim
