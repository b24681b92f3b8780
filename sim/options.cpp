// Option texts of the simulated unit: models, the input pulse, faults, journal lines.
#include "sim/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vorn::sim {

namespace {

// Each row of kFaultTable feeds both ParseOneFault and FaultHelp, so one row both makes a fault
// name accepted and lists it in the help.
struct FaultInfo {
  const char* name;
  Fault::Kind kind;
  bool takesValue;
  int defaultValue;
  int maxValue;
  const char* help;
};
// name, kind, takes N, N when not given, largest N, what it does
constexpr FaultInfo kFaultTable[] = {
    {"silent", Fault::Kind::Silent, false, 0, 0,
     "answers nothing at all (requests are still journalled and acted on)"},
    {"short", Fault::Kind::Short, true, 1, 4096, "every reply N bytes shorter (N=1)"},
    {"noack", Fault::Kind::NoAck, false, 0, 0,
     "the boot loader sends no acknowledgement after a page or configuration group"},
    {"late", Fault::Kind::Late, true, 0, 60000,
     "every reply N ms late (default: just after the programs stop waiting, 3000 ms in "
     "application mode, 1000 ms in the boot loader; the updater waits up to 2.7 s for a "
     "page acknowledgement, so late:3000 makes those late too)"},
    {"surplus", Fault::Kind::Surplus, true, 2, 4096,
     "N extra bytes (0x00) after every reply (N=2)"},
    {"xonxoff", Fault::Kind::XonXoff, false, 0, 0,
     "page data rich in 0x11 and 0x13: erased words of pages not written since power-up "
     "read out as 11-13-13 and 13-11-11, and the first instruction word holds 13-11"},
    {"badstatus", Fault::Kind::BadStatus, false, 0, 0,
     "status lines of the wrong shape (first comma past position 9)"},
    {"unplug", Fault::Kind::Unplug, true, 1, 1000000,
     "answers N requests (N=1), then the line dies at the next byte the program sends: "
     "the pty master closes, as when a USB adapter is pulled"},
    {"replug", Fault::Kind::Replug, true, 1, 1000000,
     "answers N requests (N=1), then the line dies as with unplug; 2 s later a new device "
     "is published under the same COMn link, the unit still at its rate and settings, as "
     "when only the USB adapter was pulled and put back"},
    {"powercycle", Fault::Kind::PowerCycle, true, 5, 3600,
     "S seconds after start (S=5) the unit is switched off and on: application mode, "
     "9600 baud, power-up settings, a half-received command lost; the port stays"},
    {"flip", Fault::Kind::Flip, true, 1, 1000000,
     "one wrong bit stored in every N-th page written (N=1: every page; 0: none); the "
     "page is still acknowledged, so only reading it back finds the fault"},
    {"stray", Fault::Kind::Stray, true, 2, 4096,
     "N bytes (AA BB ...) arrive 50 to 100 ms after each reply, a late tail (N=2)"},
    {"lead", Fault::Kind::Lead, true, 2, 4096,
     "N stray bytes (AA BB ...) reach the program just before each page read-back (N=2)"},
    {"stall", Fault::Kind::Stall, true, 0, 1000000,
     "takes N requests (N=0), then stops reading: the program's output backs up as behind "
     "an adapter that no longer drains or a handshake line that stays low"},
    {"xoff", Fault::Kind::XOff, false, 0, 0,
     "the application sends XOFF (0x13) now and then: just after each command that gets "
     "no reply, as a unit pausing the line while it applies a setting"},
};

bool ParseOneFault(const std::string& item, Fault& fault, std::string& error) {
  // Without a colon, substr(0, npos) takes the whole item as the name.
  const auto colon = item.find(':');
  const std::string name = item.substr(0, colon);
  for (const FaultInfo& info : kFaultTable) {
    if (name != info.name) continue;
    // The default is set first, so a bare "short" yields value 1 and "late" yields 0.
    fault = {info.kind, info.defaultValue};
    if (colon == std::string::npos) return true;
    const std::string value = item.substr(colon + 1);
    if (!info.takesValue) {
      error = "fault \"" + name + "\" takes no value";
      return false;
    }
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // The end check rejects "3x" and an empty value; an out-of-range strtol result exceeds every
    // maxValue and fails too, e.g. "late:60001".
    if (value.empty() || *end != '\0' || n < 0 || n > info.maxValue) {
      error = "fault \"" + name + "\" needs a whole number 0.." + std::to_string(info.maxValue);
      return false;
    }
    fault.value = static_cast<int>(n);
    return true;
  }
  error = "unknown fault \"" + name + "\"";
  return false;
}

}  // namespace

// Exact matches only, so " 2" or "02" fail.
bool ParseModel(const std::string& text, Model& model) {
  if (text == "1") {
    model = Model::One;
  } else if (text == "2") {
    model = Model::Two;
  } else if (text == "2C" || text == "2c") {
    model = Model::TwoC;
  } else {
    return false;
  }
  return true;
}

std::string ModelName(Model model) {
  switch (model) {
    case Model::One:
      return "VORN7Q_1";
    case Model::Two:
      return "VORN7Q_2";
    case Model::TwoC:
      return "VORN7Q_2C";
  }
  return "";
}

int DefaultDeviceId(Model model) {
  // Processors the models are built with: PIC24HJ64GP206, PIC24HJ128GP210, PIC24HJ128GP510.
  switch (model) {
    case Model::One:
      return 0x0041;
    case Model::Two:
      return 0x005F;
    case Model::TwoC:
      return 0x0063;
  }
  // Falls back to the TwoC id for a value outside the enum.
  return 0x0063;
}

bool ParseInputPulse(const std::string& text, InputPulse& pulse) {
  double values[4];
  std::istringstream in(text);
  for (int i = 0; i < 4; ++i) {
    std::string item;
    // Fewer than four comma-separated fields fail here.
    if (!std::getline(in, item, ',')) return false;
    char* end = nullptr;
    values[i] = std::strtod(item.c_str(), &end);
    // !(v > 0) rejects zero and negatives and also NaN, which strtod accepts.
    if (item.empty() || *end != '\0' || !(values[i] > 0)) return false;
  }
  std::string rest;
  // Text left after the fourth field, such as "1,2,3,4,5", fails.
  if (std::getline(in, rest)) return false;
  // Below 1000 kHz the first field ("%.3f") keeps the status line's first comma at
  // position 5 to 9.
  if (values[0] >= 1000.0 || values[1] > 1e6 || values[2] > 1e6 || values[3] > 1e4) return false;
  pulse = {values[0], values[1], values[2], values[3]};
  return true;
}

bool ParsePendingWrite(const std::string& text, PendingWrite& pending) {
  constexpr unsigned long kPageAddressUnits = 0x400;
  constexpr unsigned long kLastProgramAddress = 0xFFFFFF;
  constexpr long kLastDataBytes = 1535;  // one byte short of a page
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string address = text.substr(0, colon), count = text.substr(colon + 1);
  char* end = nullptr;
  if (address == "config") {
    // 3*8-1 = 23: at least one group byte is still missing.
    constexpr long kLastConfigBytes = 3 * 8 - 1;  // one byte short of the eight groups
    const long n = std::strtol(count.c_str(), &end, 10);
    if (count.empty() || *end != '\0' || n < 0 || n > kLastConfigBytes) return false;
    pending = {0, static_cast<int>(n), true};
    return true;
  }
  // Base 0 takes decimal, "0x" hex or leading-zero octal, so "0x800:12" gives page 0x800 with 12
  // bytes received. The '-' check is needed because strtoul accepts a sign and wraps it.
  const unsigned long a = std::strtoul(address.c_str(), &end, 0);
  if (address.empty() || address[0] == '-' || *end != '\0' || a > kLastProgramAddress ||
      a % kPageAddressUnits != 0) {
    return false;
  }
  const long n = std::strtol(count.c_str(), &end, 10);
  if (count.empty() || *end != '\0' || n < 0 || n > kLastDataBytes) return false;
  // config stays false and received stays empty, so the default AA BB ... bytes stand in for the
  // data.
  pending = {static_cast<uint32_t>(a), static_cast<int>(n)};
  return true;
}

bool ParseFaults(const std::string& list, std::vector<Fault>& faults, std::string& error) {
  std::vector<Fault> parsed;
  std::istringstream in(list);
  std::string item;
  // Each comma-separated item must parse; one bad item fails the whole list and leaves faults
  // untouched.
  while (std::getline(in, item, ',')) {
    Fault fault{};
    if (!ParseOneFault(item, fault, error)) return false;
    parsed.push_back(fault);
  }
  if (parsed.empty()) {
    error = "empty fault";
    return false;
  }
  // Appends, so several --fault options add up.
  faults.insert(faults.end(), parsed.begin(), parsed.end());
  return true;
}

std::string FaultHelp() {
  // Laid out for an 80-column terminal, under the --fault option of --help.
  constexpr size_t kIndent = 20;
  constexpr size_t kWidth = 80;
  std::string out;
  for (const FaultInfo& info : kFaultTable) {
    // The name starts at column 6, with "[:N]" for faults that take a number. The resize pads to
    // column 20, or to one space past a longer name.
    std::string line = std::string(6, ' ') + info.name + (info.takesValue ? "[:N]" : "");
    line.resize(std::max(line.size() + 1, kIndent), ' ');
    std::istringstream words(info.help);
    std::string word;
    bool first = true;
    while (words >> word) {
      // A word that would pass column 80 wraps to a new line indented to column 20. Resetting
      // first keeps the new line from starting with a space.
      if (!first && line.size() + 1 + word.size() > kWidth) {
        out += line + "\n";
        line = std::string(kIndent, ' ');
        first = true;
      }
      if (!first) line += ' ';
      line += word;
      first = false;
    }
    out += line + "\n";
  }
  return out;
}

std::string JournalLine(const JournalEntry& e) {
  char head[48];
  // E.g. ms 1234, "app", 9600 gives "    1234 app    9600 " with the text after it.
  std::snprintf(head, sizeof head, "%8lld %-4s %6d ", static_cast<long long>(e.ms), e.mode.c_str(),
                e.baud);
  return head + e.text;
}

}  // namespace vorn::sim
