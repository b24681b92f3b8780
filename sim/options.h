#pragma once
// What the simulated unit is started with (the model, its line, the faults it shows) and
// the texts they are read from and written as: the --model, --status, --pending and
// --fault options and the journal's lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::sim {

enum class Model { One, Two, TwoC };

// "1", "2" or "2C" (case-insensitive for the C); false for anything else.
bool ParseModel(const std::string& text, Model& model);
// "VORN7Q_1", "VORN7Q_2", "VORN7Q_2C".
std::string ModelName(Model model);
// The processor the unit is built with when no id is given (boot-loader id, low 16 bits).
int DefaultDeviceId(Model model);

// The sounder's transmit pulse that the unit measures (the first four status fields).
struct InputPulse {
  double frequencyKhz = 50.0;
  double widthUs = 300.0;
  double periodMs = 500.0;
  double voltsPp = 120.0;
};
// "F,W,P,V" as --status takes it, e.g. "200,150,250,80"; false (pulse unchanged) when
// the text is not four positive numbers or the frequency is not below 1000 kHz.
bool ParseInputPulse(const std::string& text, InputPulse& pulse);

struct JournalEntry {
  int64_t ms;        // since Start, when the bytes of the request came (not when handled)
  std::string mode;  // "app" or "boot"
  int baud;          // the unit's line rate when the request came
  std::string text;
};

// How replies are written to the program's side (Options::pieces).
constexpr int kRandomPieces = 0;   // pieces of 1 to 16 bytes, up to 1 ms apart (seeded)
constexpr int kWholeReplies = -1;  // one write per reply
constexpr int kMaxPieceBytes = 16;
// The boot loader's start-up after the second "~", until it listens. The unit's own takes
// 200 ms, which the updater waits. Here the start-up counts from when the "~" reached this
// side of the pty, and a busy machine hands a pty's bytes over up to tens of milliseconds
// after they were written (while the request after them may come at once), so the
// simulated boot loader listens sooner, lest it lose a request that was sent in time.
constexpr int kDefaultBootDelayMs = 100;

// A page write the boot loader is still waiting to complete, as an update cut off inside a
// page leaves it (--pending ADDR:N).
// A configuration write cut off the same way (--pending config:N) holds the 0x07 and N of
// its 24 group bytes: the bytes that come next complete the groups, each acknowledged.
struct PendingWrite {
  uint32_t programAddress;  // the page's program address
  int dataBytes;            // 0..1535 data bytes received of the page's 1536; config: 0..23
  bool config = false;      // a configuration write instead of a page write
  // The bytes received before the cut (at least dataBytes of them), as the cut update
  // sent them: its page data, or its configuration groups. Empty: AA BB AA ...
  std::string received{};
};
// "ADDR:N", ADDR a program address (decimal or 0x hex) on a page boundary (a multiple of
// 0x400), N 0..1535; or "config:N", N 0..23; false for anything else.
bool ParsePendingWrite(const std::string& text, PendingWrite& pending);

struct Options {
  Model model = Model::TwoC;
  int deviceId = -1;           // -1: an id from the processor table that fits the model
  std::string memoryFile;      // load at Start, save at Stop ("" = none)
  std::string journalFile;     // also append journal lines to this file ("" = none)
  bool wireSpeed = false;      // bytes no faster than the baud rate allows, both ways
  int pieces = kRandomPieces;  // kRandomPieces, kWholeReplies or N bytes a piece
  uint32_t seed = 1;           // piece sizes and gaps, stray-tail delays
  // Bytes sent to the boot loader before it has started are lost.
  int bootDelayMs = kDefaultBootDelayMs;
  int cycles = 200;  // "z?" count
  // The application's rate at Start: 9600 after power-up, 115200 as left by a panel that
  // ended without its closing exchange. A power cycle always comes back at 9600.
  int startBaud = 9600;
  std::vector<std::string> faults;  // faults as the --fault option takes them
  InputPulse pulse;                 // behind the first four status fields (--status)
  // Set: the unit starts in its boot loader (115200, listening at once) holding this cut
  // page write; its data so far are StrayBytes(dataBytes) of sim/unit.h (AA BB ...).
  std::optional<PendingWrite> pending;
  // Called on the device thread for every journal entry, after it is recorded.
  std::function<void(const JournalEntry&)> onJournal;
  // Called on the device thread with the bytes of every write to the program's side,
  // just after it (with wireSpeed: once their last byte is due on the line).
  std::function<void(std::string_view bytes)> onSent;
};

// One fault as the --fault option names it: "name" or "name:N" (FaultHelp lists them:
// silent, short:N, noack, late:N, surplus:N, xonxoff, badstatus, unplug:N, stray:N,
// lead:N, stall:N, xoff, flip:N, powercycle:S, replug:N).
struct Fault {
  enum class Kind {
    Silent,
    Short,
    NoAck,
    Late,
    Surplus,
    XonXoff,
    BadStatus,
    Unplug,
    Stray,
    Lead,
    Stall,
    XOff,
    Flip,
    PowerCycle,
    Replug
  };
  Kind kind;
  int value;  // N, or the fault's default when none was given
};
// Parses one fault, or a comma-separated list of them; false with an explanation in
// `error` when a name is unknown or N is not a number in range.
bool ParseFaults(const std::string& list, std::vector<Fault>& faults, std::string& error);
// The fault list for --help, wrapped for an 80-column terminal.
std::string FaultHelp();

// One line of the journal file: "<ms> <mode> <baud> <text>", the first three padded
// into columns.
std::string JournalLine(const JournalEntry& entry);

}  // namespace vorn::sim
