#pragma once
// The instrument's logic behind its UART: the application's command language and the
// boot loader's requests. It sees only bytes that reached it at its own rate and
// answers with events; the line (pacing, garbling, faults on the wire) is the
// simulator's business.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "sim/memory.h"
#include "sim/options.h"

namespace vorn::sim {

// Bytes as the journal shows them: upper-case hex pairs separated by one space
// ("02 00 04 00").
std::string HexBytes(const std::string& bytes);

// The faults of --fault, gathered.
struct FaultSet {
  bool silent = false;
  bool noAck = false;
  bool xonXoff = false;
  bool badStatus = false;
  int shortBy = 0;       // bytes left off every reply
  int surplus = 0;       // bytes added to every reply
  int lateMs = -1;       // -1: in time; 0: just after the programs stop waiting
  int unplugAfter = -1;  // -1: never
  int flipEvery = 0;     // every N-th page written keeps one wrong bit; 0: none
  int strayBytes = 0;    // a late tail after every reply
  int leadBytes = 0;     // stray bytes just before every page read-back
  int stallAfter = -1;   // -1: never; requests taken before the unit stops reading
  int replugAfter = -1;  // -1: never; requests answered before the adapter is pulled
  int powerCycleS = -1;  // -1: never; seconds after start the unit restarts
  bool xOff = false;
};
// The bytes of the stray and lead faults: AA BB AA ...
std::string StrayBytes(int count);
// Line text as the journal shows it: bytes outside printable ASCII as \xNN.
std::string PrintableText(const std::string& text);
FaultSet GatherFaults(const std::vector<Fault>& faults);

struct UnitEvent {
  enum class Kind { Request, Noise, Reply };
  Kind kind;
  std::string text;  // Request/Noise: the journal text; Reply: the bytes
  bool boot;         // the unit's mode when it happened
  int baud;          // the unit's rate when it happened
  bool ack = false;  // Reply: a boot-loader acknowledgement byte
  // Reply: bytes of a fault, not shaped by the reply faults.
  bool stray = false;
};

// The rates of the programs' side (serial/serial_port.h): the application's at power-up,
// and the boot loader's, which the application also takes on "u115200".
constexpr int kAppBaud = kPowerUpBaud;
constexpr int kBootBaud = kFastBaud;
constexpr int kPageWords = 512;
constexpr int kPageBytes = 3 * kPageWords;

class Unit {
 public:
  Unit(const Options& options, const FaultSet& faults);

  // One byte that reached the unit at its own rate.
  void Receive(uint8_t byte, std::vector<UnitEvent>& events);
  // `count` bytes that reached the unit at another rate, `decoded` what its UART made of
  // them. Both modes take the decoded bytes like any others: the application into its
  // command buffer, so the line they join is not understood; the boot loader into the
  // request it is in the middle of (a page write's data among them) or as new requests.
  void Noise(int count, const std::string& decoded, std::vector<UnitEvent>& events);

  bool InBootLoader() const { return boot_; }
  int Baud() const { return baud_; }
  int DeviceId() const { return deviceId_; }
  // As after the two "~": the boot loader, listening at 115200.
  void EnterBootLoader();
  // The boot loader holding a page write cut off after pending.dataBytes data bytes.
  void HoldPendingWrite(const PendingWrite& pending);
  // Switched off and on: the application at 9600 with its power-up settings; a command
  // half received is lost, and so is a boot-loader request (a cut page write). Program
  // memory stays.
  void PowerUp();

  ProgramMemory& Memory() { return memory_; }
  const ProgramMemory& Memory() const { return memory_; }
  // The word as the boot loader reads it out (the xonxoff fault shows here, in erased
  // words of pages not written since power-up).
  uint32_t ReadWord(uint32_t programAddress) const;

  void SetStatusOverride(const std::string& line) { statusOverride_ = line; }
  void SetCaptureOverride(const std::string& count, const std::string& periods) {
    countOverride_ = count;
    periodsOverride_ = periods;
  }
  std::string StatusLine() const;
  std::string CapturePeriods() const;

 private:
  enum class DepthUnit { Feet, Fathoms, Metres };
  // The application's settings, as after power-up.
  struct AppState {
    DepthUnit unit = DepthUnit::Feet;
    double bottomDepthM = 30.0 * 0.3048;
    double fishDepthM = 15.0 * 0.3048;
    int bottomLevelStep = 255;
    int fishLevelStep = 255;
    bool fishOn = false;
    int fishOnPulses = 1;
    int fishOffPulses = 0;
    int periodStretch = 0;
    int periodDeltaTicks = 0;  // + lengthens the period (frequency down)
  };

  void AppByte(uint8_t byte, std::vector<UnitEvent>& events);
  void Command(const std::string& line, std::vector<UnitEvent>& events);
  void Answer(const std::string& line, std::vector<UnitEvent>& events);
  void BootByte(uint8_t byte, std::vector<UnitEvent>& events);
  void Request(const std::string& text, std::vector<UnitEvent>& events) const;
  void Reply(const std::string& bytes, std::vector<UnitEvent>& events, bool ack = false) const;
  void Stray(const std::string& bytes, std::vector<UnitEvent>& events) const;
  void ResetToApplication();
  // The bytes a pending write holds: pending.received, or AA BB AA ... when none given.
  static std::string HeldBytes(const PendingWrite& pending, int count);
  void StoreConfigGroup(int group, const uint8_t bytes[3]);
  // The flip fault: one bit of one word of the page just written; the journal's note.
  std::string FlipOneBit(uint32_t pageAddress, int write);
  double MetresPerUnit() const;

  Model model_;
  int deviceId_;
  InputPulse pulse_;
  int cycles_;
  FaultSet faults_;
  ProgramMemory memory_;

  bool boot_ = false;
  int baud_ = kAppBaud;
  AppState app_;
  std::string line_;
  bool lastWasTilde_ = false;
  std::string request_;  // boot-loader request bytes so far
  // The byte of a run of bytes that are no request, journalled once.
  std::optional<uint8_t> ignoring_;
  int configGroupsLeft_ = 0;
  int pagesWritten_ = 0;  // since power-up, for the flip fault
  // Pages written since power-up: the xonxoff fault's pattern shows only in words that
  // were never written, so a page reads back exactly as it was written.
  std::set<uint32_t> writtenPages_;

  std::string statusOverride_;
  std::string countOverride_;
  std::string periodsOverride_;
};

}  // namespace vorn::sim
