#include "sim/unit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/uart.h"

namespace vorn::sim {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kResetByte = '~';
constexpr const char* kLineEnd = "\r\n";
constexpr size_t kLineBufferBytes = 80;
constexpr char kXOff = 0x13;

constexpr double kTicksPerMs = 40000.0;  // capture and shift ticks are 25 ns
constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerFathom = 6 * kMetresPerFoot;
// Reply level: step 255 is 50 mV, each step below it 0.3 dB lower.
constexpr double kTopLevelMv = 50.0;
constexpr double kDbPerLevelStep = 0.3;
// A captured pulse sweeps its period by this fraction from first to last cycle.
constexpr double kCaptureChirp = 0.02;

// Boot-loader command codes.
constexpr uint8_t kCmdReadProgramPage = 0x02;
constexpr uint8_t kCmdWriteProgramPage = 0x03;
constexpr uint8_t kCmdWriteConfig = 0x07;
constexpr uint8_t kCmdResetProcessor = 0x08;
constexpr uint8_t kCmdReadDeviceId = 0x09;
constexpr size_t kAddressBytes = 3;
constexpr char kAckByte = 0x06;
// A configuration group whose first byte is this leaves its word as it is.
constexpr uint8_t kLeaveWordAlone = 0x01;
// Bytes 3..8 of the device-id reply: silicon revision and the boot loader's version.
constexpr uint8_t kIdReplyTail[6] = {0x03, 0x30, 0x01, 0x02, 0x00, 0x00};

// Erased words read out in the xonxoff fault: every byte is XON or XOFF.
constexpr uint32_t kFlowWordEven = 0x111313;
constexpr uint32_t kFlowWordOdd = 0x131111;
// The reset vector of a unit with that fault: GOTO with 0x13 and 0x11 in its literal.
constexpr uint32_t kFlowResetWord = 0x041311;

std::string Fixed(double value, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t AddressOf(const std::string& request) {
  return static_cast<uint8_t>(request[1]) | static_cast<uint8_t>(request[2]) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(request[3])) << 16;
}

// Digits only, no sign, as the panel writes every argument; false for anything else.
bool ParseArgument(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string HexBytes(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

std::string StrayBytes(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(i % 2 == 0 ? 0xAA : 0xBB));
  return out;
}

std::string PrintableText(const std::string& text) {
  std::string out;
  char buf[8];
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

FaultSet GatherFaults(const std::vector<Fault>& faults) {
  FaultSet set;
  for (const Fault& f : faults) {
    switch (f.kind) {
      case Fault::Kind::Silent:
        set.silent = true;
        break;
      case Fault::Kind::Short:
        set.shortBy = f.value;
        break;
      case Fault::Kind::NoAck:
        set.noAck = true;
        break;
      case Fault::Kind::Late:
        set.lateMs = f.value;
        break;
      case Fault::Kind::Surplus:
        set.surplus = f.value;
        break;
      case Fault::Kind::XonXoff:
        set.xonXoff = true;
        break;
      case Fault::Kind::BadStatus:
        set.badStatus = true;
        break;
      case Fault::Kind::Unplug:
        set.unplugAfter = f.value;
        break;
      case Fault::Kind::Flip:
        set.flipEvery = f.value;
        break;
      case Fault::Kind::Stray:
        set.strayBytes = f.value;
        break;
      case Fault::Kind::Lead:
        set.leadBytes = f.value;
        break;
      case Fault::Kind::Stall:
        set.stallAfter = f.value;
        break;
      case Fault::Kind::XOff:
        set.xOff = true;
        break;
      case Fault::Kind::Replug:
        set.replugAfter = f.value;
        break;
      case Fault::Kind::PowerCycle:
        set.powerCycleS = f.value;
        break;
    }
  }
  return set;
}

Unit::Unit(const Options& options, const FaultSet& faults)
    : model_(options.model),
      deviceId_(options.deviceId >= 0 ? options.deviceId & 0xFFFF : DefaultDeviceId(options.model)),
      pulse_(options.pulse),
      cycles_(std::max(0, options.cycles)),
      faults_(faults) {
  if (IsUnitBaud(options.startBaud)) baud_ = options.startBaud;
  memory_.LoadFactory(model_);
  if (faults_.xonXoff) memory_.SetWord(0, kFlowResetWord);
  if (options.pending) HoldPendingWrite(*options.pending);
}

void Unit::Request(const std::string& text, std::vector<UnitEvent>& events) const {
  events.push_back({UnitEvent::Kind::Request, text, boot_, baud_});
}

void Unit::Reply(const std::string& bytes, std::vector<UnitEvent>& events, bool ack) const {
  events.push_back({UnitEvent::Kind::Reply, bytes, boot_, baud_, ack});
}

void Unit::Stray(const std::string& bytes, std::vector<UnitEvent>& events) const {
  UnitEvent event{UnitEvent::Kind::Reply, bytes, boot_, baud_};
  event.stray = true;
  events.push_back(std::move(event));
}

void Unit::Receive(uint8_t byte, std::vector<UnitEvent>& events) {
  if (boot_) {
    BootByte(byte, events);
  } else {
    AppByte(byte, events);
  }
}

void Unit::Noise(int count, const std::string& decoded, std::vector<UnitEvent>& events) {
  events.push_back({UnitEvent::Kind::Noise, "noise " + std::to_string(count), boot_, baud_});
  // Firmware reading its UART cannot tell garbage from data: whatever the UART decoded
  // joins a half-received request, or starts a new one.
  for (char c : decoded) Receive(static_cast<uint8_t>(c), events);
}

void Unit::HoldPendingWrite(const PendingWrite& pending) {
  EnterBootLoader();
  if (pending.config) {
    // The 0x07 and the groups before the cut are taken; the cut group's bytes so far wait.
    const int bytes = std::clamp(pending.dataBytes, 0, kConfigBytes - 1);
    const std::string held = HeldBytes(pending, bytes);
    for (int g = 0; g < bytes / 3; ++g) {
      StoreConfigGroup(g, reinterpret_cast<const uint8_t*>(held.data()) + 3 * g);
    }
    configGroupsLeft_ = kConfigGroups - bytes / 3;
    request_ = held.substr(3 * static_cast<size_t>(bytes / 3));
    return;
  }
  request_.push_back(static_cast<char>(kCmdWriteProgramPage));
  for (size_t i = 0; i < kAddressBytes; ++i) {
    request_.push_back(static_cast<char>((pending.programAddress >> (8 * i)) & 0xFF));
  }
  request_ += HeldBytes(pending, std::clamp(pending.dataBytes, 0, kPageBytes - 1));
}

std::string Unit::HeldBytes(const PendingWrite& pending, int count) {
  if (pending.received.empty()) return StrayBytes(count);
  std::string held = pending.received.substr(0, static_cast<size_t>(count));
  held.resize(static_cast<size_t>(count), '\0');
  return held;
}

void Unit::StoreConfigGroup(int group, const uint8_t bytes[3]) {
  // The boot loader's rule: a group flagged "leave alone" writes nothing, so whatever the
  // word held before (an earlier update's, or junk a cut left) stays.
  if (bytes[0] == kLeaveWordAlone) return;
  memory_.SetConfigGroup(group, bytes);
}

void Unit::EnterBootLoader() {
  boot_ = true;
  baud_ = kBootBaud;
  request_.clear();
  ignoring_.reset();
  configGroupsLeft_ = 0;
  line_.clear();
  lastWasTilde_ = false;
}

void Unit::PowerUp() {
  ResetToApplication();
  pagesWritten_ = 0;
  writtenPages_.clear();
}

void Unit::ResetToApplication() {
  boot_ = false;
  baud_ = kAppBaud;
  app_ = AppState{};
  line_.clear();
  lastWasTilde_ = false;
  request_.clear();
  ignoring_.reset();
  configGroupsLeft_ = 0;
}

// ---- Application mode -------------------------------------------------------------

void Unit::AppByte(uint8_t byte, std::vector<UnitEvent>& events) {
  // The reset byte is acted on as it arrives, whatever line was being typed: two in a
  // row restart the processor into its boot loader.
  if (byte == kResetByte) {
    Request("~", events);
    line_.clear();
    if (lastWasTilde_) {
      EnterBootLoader();
    } else {
      lastWasTilde_ = true;
    }
    return;
  }
  lastWasTilde_ = false;
  if (byte == kLf) return;  // LF after CR is optional and carries nothing
  if (byte == kCr) {
    std::string line;
    line.swap(line_);
    if (!line.empty()) Command(line, events);
    return;
  }
  if (line_.size() < kLineBufferBytes) line_.push_back(static_cast<char>(byte));
}

double Unit::MetresPerUnit() const {
  switch (app_.unit) {
    case DepthUnit::Feet:
      return kMetresPerFoot;
    case DepthUnit::Fathoms:
      return kMetresPerFathom;
    case DepthUnit::Metres:
      return 1.0;
  }
  return 1.0;
}

void Unit::Command(const std::string& line, std::vector<UnitEvent>& events) {
  const size_t before = events.size();
  Answer(line, events);
  const bool answered =
      std::any_of(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
                  [](const UnitEvent& e) { return e.kind == UnitEvent::Kind::Reply; });
  if (faults_.xOff && !answered) Stray(std::string(1, kXOff), events);
}

void Unit::Answer(const std::string& line, std::vector<UnitEvent>& events) {
  Request(PrintableText(line), events);
  if (line == "m?") {
    Reply(StatusLine() + kLineEnd, events);
  } else if (line == "u?") {
    Reply(std::to_string(baud_) + kLineEnd, events);
  } else if (line == "U") {
    Reply("BAUD " + std::to_string(baud_) + kLineEnd, events);
  } else if (line == "z?") {
    Reply((countOverride_.empty() ? std::to_string(cycles_) : countOverride_) + kLineEnd, events);
  } else if (line == "z") {
    Reply((periodsOverride_.empty() ? CapturePeriods() : periodsOverride_) + kLineEnd, events);
  } else if (line == "i?") {
    // Exactly five bytes; only a 2C starts them with "000".
    const char* id = model_ == Model::TwoC ? "000" : model_ == Model::Two ? "200" : "100";
    Reply(std::string(id) + kLineEnd, events);
  } else if (line == "cf") {
    app_.unit = DepthUnit::Feet;
  } else if (line == "cF") {
    app_.unit = DepthUnit::Fathoms;
  } else if (line == "cm") {
    app_.unit = DepthUnit::Metres;
  } else if (line == "e") {
    app_.fishOn = false;
  } else if (line == "s" || line == " ") {
    // Start and refresh: the unit re-sends its outputs, which leaves nothing to model.
  } else {
    // Commands with a numeric argument: "fp"/"fn" first, then the one-letter ones.
    const bool shift = line.rfind("fp", 0) == 0 || line.rfind("fn", 0) == 0;
    const std::string name = line.substr(0, shift ? 2 : 1);
    int n = 0;
    if (!ParseArgument(line.substr(name.size()), n)) return;  // not a command of the unit
    if (name == "d") {
      app_.bottomDepthM = std::clamp(n, 5, 5000) / 10.0 * MetresPerUnit();
    } else if (name == "D") {
      app_.fishDepthM = std::clamp(n, 5, 5000) / 10.0 * MetresPerUnit();
    } else if (name == "l") {
      app_.bottomLevelStep = std::clamp(n, 0, 255);
    } else if (name == "L") {
      app_.fishLevelStep = std::clamp(n, 0, 255);
    } else if (name == "E") {
      app_.fishOnPulses = std::clamp(n, 0, 50);
      app_.fishOn = true;
    } else if (name == "e") {
      app_.fishOffPulses = std::clamp(n, 0, 50);
      app_.fishOn = true;
    } else if (name == "g" || name == "w") {
      app_.periodStretch = std::clamp(n, 0, 99);
    } else if (name == "fp") {
      app_.periodDeltaTicks = -n;
    } else if (name == "fn") {
      app_.periodDeltaTicks = n;
    } else if (name == "u") {
      // The new rate holds from the end of this command on; the panel only speaks at it
      // 50 ms later. An unknown rate leaves the UART as it is.
      if (IsUnitBaud(n)) baud_ = n;
    }
  }
}

std::string Unit::StatusLine() const {
  if (!statusOverride_.empty()) return statusOverride_;
  const double basePeriod = kTicksPerMs / pulse_.frequencyKhz;
  const double shiftedPeriod = std::max(1.0, basePeriod + app_.periodDeltaTicks);
  const double levelMv =
      kTopLevelMv / std::pow(10.0, kDbPerLevelStep * (255 - app_.bottomLevelStep) / 20.0);
  std::string line = Fixed(pulse_.frequencyKhz, 3) + ',' + Fixed(pulse_.widthUs, 0) + ',' +
                     Fixed(pulse_.periodMs, 0) + ',' + Fixed(pulse_.voltsPp, 1) + ',' +
                     Fixed(kTicksPerMs / shiftedPeriod, 3) + ',' +
                     Fixed(pulse_.widthUs * (1.0 + app_.periodStretch / 100.0), 0) + ',' +
                     Fixed(app_.bottomDepthM / MetresPerUnit(), 1) + ',' + Fixed(levelMv, 5);
  // A line with text before its first field: the first comma lands past position 9.
  if (faults_.badStatus) line = "STATUS " + line;
  return line;
}

std::string Unit::CapturePeriods() const {
  // The sounder's pulse as the unit captures it: its period sweeps slightly over the
  // pulse (a transducer settling), with a tick of jitter.
  const double base = kTicksPerMs / pulse_.frequencyKhz;
  std::string out;
  for (int i = 0; i < cycles_; ++i) {
    const double sweep = cycles_ > 1 ? static_cast<double>(i) / (cycles_ - 1) : 0.0;
    const double period = base * (1.0 + kCaptureChirp / 2 - kCaptureChirp * sweep);
    const int jitter = (i * 7) % 3 - 1;
    if (i > 0) out += ',';
    out += std::to_string(std::max(1L, std::lround(period) + jitter));
  }
  return out;
}

// ---- Boot loader --------------------------------------------------------------------

std::string Unit::FlipOneBit(uint32_t pageAddress, int write) {
  // A different word and bit each time; never word 0, the processor's jump to its boot
  // loader, which every update writes back as it reads it.
  const int word = 1 + (write * 97) % (kPageWords - 1);
  const int bit = write % 24;
  const uint32_t at = pageAddress + 2 * static_cast<uint32_t>(word);
  memory_.SetWord(at, memory_.Word(at) ^ (1u << bit));
  return " flip word " + std::to_string(word) + " bit " + std::to_string(bit);
}

uint32_t Unit::ReadWord(uint32_t programAddress) const {
  const uint32_t word = memory_.Word(programAddress);
  const uint32_t page = programAddress - programAddress % (2 * kPageWords);
  if (faults_.xonXoff && word == kErasedWord && writtenPages_.count(page) == 0) {
    return (programAddress / 2) % 2 == 0 ? kFlowWordEven : kFlowWordOdd;
  }
  return word;
}

void Unit::BootByte(uint8_t byte, std::vector<UnitEvent>& events) {
  request_.push_back(static_cast<char>(byte));
  if (configGroupsLeft_ > 0) {
    if (request_.size() < 3) return;
    const int group = kConfigGroups - configGroupsLeft_;
    StoreConfigGroup(group, reinterpret_cast<const uint8_t*>(request_.data()));
    Request("07 group " + HexBytes(request_), events);
    Reply(std::string(1, kAckByte), events, true);
    request_.clear();
    ignoring_.reset();
    --configGroupsLeft_;
    return;
  }
  const auto code = static_cast<uint8_t>(request_[0]);
  switch (code) {
    case kCmdReadDeviceId: {
      Request(HexBytes(request_), events);
      std::string reply;
      reply.push_back(static_cast<char>(deviceId_ & 0xFF));
      reply.push_back(static_cast<char>(deviceId_ >> 8));
      reply.append(reinterpret_cast<const char*>(kIdReplyTail), sizeof kIdReplyTail);
      Reply(reply, events);
      break;
    }
    case kCmdReadProgramPage: {
      if (request_.size() < 1 + kAddressBytes) return;
      Request(HexBytes(request_), events);
      if (faults_.leadBytes > 0) Stray(StrayBytes(faults_.leadBytes), events);
      const uint32_t address = AddressOf(request_);
      std::string page;
      page.reserve(kPageBytes);
      for (int j = 0; j < kPageWords; ++j) {
        const uint32_t word = ReadWord(address + 2 * j);
        page.push_back(static_cast<char>(word >> 16));
        page.push_back(static_cast<char>(word >> 8));
        page.push_back(static_cast<char>(word));
      }
      Reply(page, events);
      break;
    }
    case kCmdWriteProgramPage: {
      if (request_.size() < 1 + kAddressBytes + kPageBytes) return;
      const std::string data = request_.substr(1 + kAddressBytes);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08X", Crc32(data));
      std::string text = HexBytes(request_.substr(0, 1 + kAddressBytes)) + " +" +
                         std::to_string(kPageBytes) + " crc32=" + crc;
      const uint32_t address = AddressOf(request_);
      for (int j = 0; j < kPageWords; ++j) {
        const auto* w = reinterpret_cast<const uint8_t*>(data.data()) + 3 * j;
        memory_.SetWord(address + 2 * j, w[0] | w[1] << 8 | static_cast<uint32_t>(w[2]) << 16);
      }
      ++pagesWritten_;
      writtenPages_.insert(address);
      if (faults_.flipEvery > 0 && pagesWritten_ % faults_.flipEvery == 0) {
        text += FlipOneBit(address, pagesWritten_);
      }
      Request(text, events);
      Reply(std::string(1, kAckByte), events, true);
      break;
    }
    case kCmdWriteConfig:
      Request(HexBytes(request_), events);
      configGroupsLeft_ = kConfigGroups;
      break;
    case kCmdResetProcessor:
      Request(HexBytes(request_), events);
      ResetToApplication();
      return;
    default:
      // Not a request of this boot loader: it waits for the next command byte. A run of
      // the same byte is journalled once, as "01 ..." (filler a cut update's mend sends).
      if (!ignoring_ || *ignoring_ != byte) {
        Request(HexBytes(request_) + " ...", events);
        ignoring_ = byte;
      }
      request_.clear();
      return;
  }
  ignoring_.reset();
  request_.clear();
}

}  // namespace vorn::sim
