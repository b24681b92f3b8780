#include "updater/unit_detection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "updater/boot_loader.h"
#include "updater/stop_point.h"

namespace vorn::updater {

namespace {

struct Signature {
  uint8_t bytes[3];
  int16_t unitType;
  const char* statusLine;
};
constexpr Signature kSignatures[] = {
    // bytes at positions 2, 18, 41   UnitType      status line
    {{0xE0, 0x60, 0x90}, kUnitVorn7q2, "Found VORN7Q_2"},
    {{0xE5, 0xA0, 0x94}, kUnitVorn7q1, "Found VORN7Q_1"},
};

const std::vector<MaintenanceCode>& BuiltInCodes() {
  // In the order the prompt checks them.
  static const std::vector<MaintenanceCode> codes = {
      // key in flash.ini  code     UnitType       ends   status line
      {"Code_VORN7Q_2C", "WAXEN", kUnitVorn7q2C, false, "Found VORN7Q_2C"},
      {"Code_VORN7Q_2", "KVAT2", kUnitVorn7q2, false, "Found VORN7Q_2"},
      {"Code_Exit", "EXIT", kUnitUnknown, true, nullptr},
      {"Code_VORN7Q_1", "KVAT1", kUnitVorn7q1, false, "Found VORN7Q_1"},
      {"Code_Unknown", "BRISK", kUnitUnknown, false, "Found UNKNOWN"},
  };
  return codes;
}

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

constexpr const char* kDuringDetection = "while detecting the unit type";

// False when the line failed on the way.
bool Send(Updater& u, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), u.txBuffer.begin());
  SendBuffer(u, static_cast<int>(bytes.size()));
  return !u.port.LineFailed();
}

Flow ApplicationExchange(Updater& u) {
  u.port.SetBaudRate(AppBaud);
  u.clock.SleepMs(AppBaudSettlePauseMs);
  u.port.AwaitReply(0, u.rxBuffer);
  u.bootLoaderAnswered = 0;
  if (!Send(u, AppStatusCommand)) return EndWithLostConnection(u, kDuringDetection);
  u.clock.SleepMs(AppStatusPauseMs);
  u.port.AwaitReply(0, u.rxBuffer);
  if (!Send(u, AppIdentifyQuery)) return EndWithLostConnection(u, kDuringDetection);
  const int r = u.port.AwaitReply(AppIdentifyReplyBytes, u.rxBuffer);
  if (r == AppIdentifyReplyBytes && std::memcmp(u.rxBuffer.data(), "000", 3) == 0) {
    u.unitType = kUnitVorn7q2C;
    u.ShowStatus("Found VORN7Q_2C");
  }
  u.ShowStatus("Resetting Unit");
  if (!Send(u, AppResetToBootLoader)) return EndWithLostConnection(u, kDuringDetection);
  u.clock.SleepMs(AppResetPauseMs);
  u.ShowStatus("Setting baud rate to 115200");
  u.port.SetBaudRate(BootBaud);
  u.clock.SleepMs(BootBaudSettlePauseMs);
  return Flow::Go;
}

Flow ReadSignature(Updater& u) {
  // Whatever came is used: positions no reply byte reached hold spaces.
  ReadProgramPage(u, SignaturePageAddress);
  if (CheckLine(u, "while reading Program Memory Bank: &H" + Hex(SignaturePageAddress, 6)) ==
      Flow::Ended) {
    return Flow::Ended;
  }
  u.clock.SleepMs(SignaturePauseMs);
  for (const Signature& s : kSignatures) {
    bool match = true;
    for (int i = 0; i < 3; ++i) {
      match = match && u.readBackPage[SignaturePositions[i] - 1] == s.bytes[i];
    }
    if (match) {
      u.unitType = s.unitType;
      u.ShowStatus(s.statusLine);
    }
  }
  return Flow::Go;
}

Flow MaintenanceOverride(Updater& u) {
  const std::vector<MaintenanceCode> codes = LoadMaintenanceCodes();
  const MaintenanceCode* chosen = nullptr;
  while (chosen == nullptr) {
    // Typed text is a password: it is compared and dropped, never shown or kept.
    const std::string typed = Upper(
        u.view.InputBox("Enter Boot Code Password (EXIT to Abort", "Maintenance Password", ""));
    if (StopPoint(u, "at the maintenance code prompt") == Flow::Ended) return Flow::Ended;
    for (const MaintenanceCode& c : codes) {
      if (typed == c.code) {
        chosen = &c;
        break;
      }
    }
  }
  if (chosen->endsProgram) {
    u.ending = "Maintenance Password";
    u.view.EndProgram(0);
    return Flow::Ended;
  }
  u.unitType = chosen->unitType;
  u.ShowStatus(chosen->statusLine);
  return Flow::Go;
}

// Calls `use` with the key (upper case) and the value (trimmed) of every "key=value" line
// of flash.ini; blank lines, comments (";", "#") and section heads ("[") are passed over.
template <typename Use>
void ForEachSetting(std::istream& settings, Use use) {
  std::string line;
  while (std::getline(settings, line)) {
    const std::string text = Trim(line);
    const size_t eq = text.find('=');
    if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[' ||
        eq == std::string::npos) {
      continue;
    }
    use(Upper(Trim(std::string_view(text).substr(0, eq))),
        Trim(std::string_view(text).substr(eq + 1)));
  }
}

}  // namespace

std::vector<MaintenanceCode> ReadMaintenanceCodes(std::istream& settings) {
  std::vector<MaintenanceCode> codes = BuiltInCodes();
  ForEachSetting(settings, [&codes](const std::string& key, const std::string& text) {
    const std::string value = Upper(text);
    // An empty code would match a cancelled prompt; it keeps the built-in one.
    if (value.empty()) return;
    for (MaintenanceCode& c : codes) {
      if (Upper(c.key) == key) c.code = value;
    }
  });
  return codes;
}

std::vector<MaintenanceCode> LoadMaintenanceCodes() {
  std::ifstream file(kMaintenanceCodesFile);
  if (!file) return BuiltInCodes();
  return ReadMaintenanceCodes(file);
}

bool ReadVerifySetting(std::istream& settings) {
  bool verify = true;
  ForEachSetting(settings, [&verify](const std::string& key, const std::string& value) {
    if (key == Upper(kVerifyKey)) verify = value != "0";
  });
  return verify;
}

bool LoadVerifySetting() {
  std::ifstream file(kMaintenanceCodesFile);
  return !file || ReadVerifySetting(file);
}

Flow DetectUnitType(Updater& u) {
  u.ShowStatus("Detecting Unit Type");
  u.txBuffer[0] = CmdReadDeviceId;
  SendRequest(u, 1);
  if (CheckLine(u, kDuringDetection) == Flow::Ended) return Flow::Ended;
  u.clock.SleepMs(ProbePauseMs);
  const int r = u.port.AwaitFixedReply(DeviceIdReplyBytes, u.rxBuffer);
  u.unitType = kUnitUnknown;
  if (r == DeviceIdReplyBytes || r > ProbeFloodBytes) {
    u.bootLoaderAnswered = DeviceIdReplyBytes;
  } else if (ApplicationExchange(u) == Flow::Ended) {
    return Flow::Ended;
  }
  u.port.AwaitReply(0, u.rxBuffer);
  if ((u.unitType == kUnitUnknown || u.bootLoaderAnswered == DeviceIdReplyBytes) &&
      ReadSignature(u) == Flow::Ended) {
    return Flow::Ended;
  }
  if (u.bootLoaderAnswered == DeviceIdReplyBytes) return MaintenanceOverride(u);
  return Flow::Go;
}

}  // namespace vorn::updater
