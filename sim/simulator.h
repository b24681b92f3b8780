#pragma once
// The simulated VORN-7Q test set: a pseudo-terminal whose slave side the programs open
// as a serial port, with one device thread behind the master side that answers as the
// instrument's application and boot loader do, and a reader thread that only takes the
// program's bytes and line changes as they come, so the unit times each byte by when it
// was sent and at the rate it was sent with, however busy the machine.
//
// The unit's UART follows the line speed as real hardware would: the speed the program
// set on its side of the pty (visible through the master) is compared with the unit's
// own rate. Bytes sent at another speed are line noise to the unit; bytes the unit sends
// while the speeds differ reach the program garbled, as a UART sampling at the wrong
// rate would decode them.
//
// The line is as rough as a bench: replies arrive in pieces (a UART's FIFO trigger, a
// USB adapter's packets), and the boot loader starts listening only a while after the
// reset that enters it.
//
// Threads: Start/Stop belong to one owner thread; every other member may be called from
// any thread while the device thread runs.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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
// The boot loader's start-up after the second "~", until it listens.
constexpr int kDefaultBootDelayMs = 150;

// A page write the boot loader is still waiting to complete, as an update cut off inside a
// page leaves it (--pending ADDR:N).
struct PendingWrite {
  uint32_t programAddress;  // the page's program address
  int dataBytes;            // 0..1535 data bytes received of the page's 1536
};
// "ADDR:N", ADDR a program address (decimal or 0x hex) on a page boundary (a multiple of
// 0x400), N 0..1535; false for anything else.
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

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();  // Stop()
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the pty, loads the memory file, starts the device thread (application mode,
  // at Options::startBaud). False when the pty cannot be made, a fault is not understood, or the
  // memory file exists but cannot be read.
  bool Start();
  // Stops the device thread, saves the memory file, removes a published link. Idempotent.
  void Stop();
  // Why Start failed, for the command line.
  std::string LastError() const;

  // The pty slave path the programs open (a new one after the replug fault).
  std::string DevicePath() const;
  // After Start: links portsFolder/COMn to DevicePath, creating the folder. An existing
  // COMn (a technician's adapter link, another simulator's) is left alone and Publish
  // fails, with LastError naming it and its target, unless `replace` is set: then the
  // old link is put back by Stop. Stop removes this unit's link, and the folders Publish
  // made when they are empty again.
  bool Publish(const std::string& portsFolder, int port, bool replace = false);
  // The published link, "" when none.
  std::string PublishedLink() const;

  std::vector<JournalEntry> Journal() const;
  std::vector<std::string> JournalTexts() const;  // just the texts, in order
  void ClearJournal();

  bool InBootLoader() const;
  int Baud() const;  // the unit's current line rate
  // True while the unplug or replug fault has the line closed.
  bool Unplugged() const;
  // How many times the replug fault has published a new device (0 or 1).
  int Replugs() const;
  // How many times the powercycle fault has restarted the unit (0 or 1).
  int PowerCycles() const;
  // Test helper: a unit found in its boot loader (115200), listening at once.
  void EnterBootLoader();
  // True once the stall fault has stopped the unit reading.
  bool Stalled() const;

  // 24-bit instruction word at an even program address.
  uint32_t Word(uint32_t programAddress) const;
  void SetWord(uint32_t programAddress, uint32_t word);
  // The eight 3-byte configuration groups as received (0xFF until written).
  std::array<uint8_t, 24> ConfigGroups() const;

  // Test helper: answers nothing while set, as the silent fault (requests are still
  // journalled and acted on).
  void SetSilent(bool silent);
  // Test helper: the exact text "m?" answers (until cleared with "").
  void SetStatusLine(const std::string& line);
  // Test helper for "z?"/"z" ("" = generated).
  void SetCaptureReply(const std::string& countReply, const std::string& periodsReply);
  // The status line "m?" would answer now (without its line end).
  std::string StatusLine() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::sim
