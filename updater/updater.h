#pragma once
// The firmware updater's process-wide records and the seams they work through: the
// serial link, the window (UpdaterView) and the clock that every pause goes through.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "serial/serial_port.h"
#include "updater/unit_type.h"
#include "updater/updater_view.h"

namespace vorn::updater {

// Requests are composed in place from index 0; the largest is one page of data.
constexpr int kTxBufferBytes = 2049;
using TxBuffer = std::array<uint8_t, kTxBufferBytes>;

// The processor's first instruction word, its jump to the boot loader, as page 0 reads
// back: upper byte first. It is a GOTO, whose upper byte is kGotoOpcode.
using StartWord = std::array<uint8_t, 3>;
constexpr uint8_t kGotoOpcode = 0x04;

// One row of the accepted processors.
struct ProcessorRow {
  const char* partName;
  uint16_t deviceId;
  uint32_t lastAddress;  // highest file byte address a firmware file may reach
};

// Program memory as the HEX file addresses it: 4 file bytes per instruction word (low,
// middle, upper, unused), indices 0 to 0x2ABFE.
constexpr uint32_t kFirmwareImageBytes = 0x2ABFF;  // 175,103
constexpr uint8_t kErasedByte = 0xFF;
// Eight configuration words of 3 bytes as the boot loader takes them: upper, low, high.
constexpr int kConfigGroups = 8;
constexpr int kConfigGroupBytes = 3;
using ConfigBlock = std::array<uint8_t, kConfigGroups * kConfigGroupBytes>;
// A group the file does not supply starts with 0x01, which the boot loader takes as
// "leave this word alone".
constexpr std::array<uint8_t, kConfigGroupBytes> kConfigGroupUnset{0x01, 0xCD, 0xCD};

ConfigBlock FreshConfigBlock();

// The loaded firmware.
struct Firmware {
  std::vector<uint8_t> firmwareImage = std::vector<uint8_t>(kFirmwareImageBytes, kErasedByte);
  ConfigBlock configBlock = FreshConfigBlock();
  uint32_t endAddress = 0;  // file byte address just past the last program data record
};

// Whether the sequence goes on, or a step has ended the program (its box shown and
// UpdaterView::EndProgram called); then nothing more is sent.
enum class [[nodiscard]] Flow{Go, Ended};

// One update as it runs: the seams it works through (line, window, clock), what the
// operator chose up front, and what each step has found and done so far.
struct UpdateRun {
  UpdateRun(SerialPort& serialPort, UpdaterView& updaterView, Clock& updaterClock)
      : port(serialPort), view(updaterView), clock(updaterClock) {}

  SerialPort& port;
  UpdaterView& view;
  Clock& clock;

  // Set by a signal handler (or another thread) to end the update at its next boundary
  // between two exchanges: between steps and between pages, never inside a page.
  std::atomic<bool> stopRequested{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
  // A firmware file named by the operator up front (the command line): used instead of
  // the file choice for the model. Empty: the file choice as usual.
  std::string firmwareFile;
  // A start word named by the technician (the command line), written instead of the one
  // read from page 0: for a unit whose page 0 was damaged. Empty: the word read is kept.
  std::optional<StartWord> givenStartWord;
  // Replace a start word that reads as a good jump with givenStartWord; without it such a
  // unit is refused, as the word given is more likely a mistake than the unit's.
  bool forceStartWord = false;
  // Read page 0's start word and show it; nothing is written (the command line's
  // --read-start-word, for mending another unit of the same model).
  bool readStartWordOnly = false;
  // Set when the start word given was refused: the command line's exit status 2.
  bool startWordRefused = false;

  TxBuffer txBuffer{};
  RxBuffer rxBuffer{};
  // The last page read from program memory: a copy of rxBuffer after the read.
  RxBuffer readBackPage{};
  // What ReadProgramPage(0) returned in this run: exactly kPageBytes when the read-back
  // can be trusted.
  int pageZeroReadCount = 0;

  UnitType unitType = kUnitUnknown;
  // 8 when the unit answered the boot loader's probe, 0 after the application exchange.
  int16_t bootLoaderAnswered = 0;
  const ProcessorRow* identified = nullptr;
  // The boot loader answered an identification request with something other than its
  // 8 bytes (an acknowledgement): it was holding a write cut off by an earlier update,
  // and the bytes of this run completed it. Page 0 and the configuration may hold
  // garbage: the unit must not be reset before they are written from a file.
  bool heldRequestFinished = false;
  // The request finished may have been a configuration write cut inside a group, whose
  // word the filler then completed: only a file's configuration mends it. (A page write
  // finished by the page filler is mended by the page written again.)
  bool heldConfigurationFinished = false;
  // Page 0's first word as read in this run (upper byte first), for the update log; once
  // page 0 is written with a word given (--start-word), that word.
  std::optional<StartWord> startWordRead;
  // The unit waits in its boot loader: it answered the probe, or was sent there, and has
  // not been reset since.
  bool inBootLoader = false;
  // The configuration went out whole in this run: a held write's groups are mended.
  bool configurationWritten = false;
  // The run speaks to a technician at the command line: endings name flash's options
  // instead of the window's Update button (NextStepText).
  bool commandLine = false;

  Firmware firmware;
  bool firmwareLoaded = false;

  // What the unit did not acknowledge in this run.
  int pagesNotAcknowledged = 0;
  int groupsNotAcknowledged = 0;
  bool verify = true;  // read back and compare every written page

  // What the update log keeps of this run (updater/update_log.h).
  std::string firmwarePath;  // the file the image was read from
  int pagesWritten = 0;
  int pagesRewritten = 0;  // by the verification
  // How the run ended: the title of the box that ended it, "Update stopped ..." for a
  // stop, "Programming Completed"; empty while it runs.
  std::string ending;

  void ShowStatus(const std::string& text) { view.ShowStatus(text); }
};

// The first line of every box after which the unit must not be switched off: it waits in
// its boot loader and a power cycle would start whatever page 0 holds.
constexpr const char* kKeepSwitchedOn = "Keep the unit switched on.";
// Said when the boot loader was found holding a request of an earlier update that was cut
// off, and filler bytes (0x01) finished it.
constexpr const char* kHeldRequestFinished =
    "The unit finished an update that was cut off earlier (with filler bytes 0x01, which "
    "leave every configuration word they reach alone); page 0 is checked before anything is "
    "written, and the configuration is written again before the unit is reset.";
// Whether an ending now must say kKeepSwitchedOn first: a held request was finished and
// its mend (the file's configuration, page 0) has not gone out, so a power cycle would
// start whatever the cut left.
bool MustKeepSwitchedOn(const UpdateRun& u);

// The step an ending names, in the words of each face side by side: the window's Update
// button, and flash's options on the command line. FILE is the firmware file: the one
// the update log records for the unit's model when it has one, else "a firmware file"
// in the window and FILE on the command line.
enum class NextStep {
  Again,                // another run as this one (the unit in its application)
  AgainWithCode,        // the unit waits in its boot loader: the next run needs its code
  AgainWithFile,        // a firmware file (the unit in its application)
  AgainWithCodeAndFile  // both
};
struct NextStepWords {
  NextStep step;
  const char* window;
  const char* commandLine;
};
inline constexpr NextStepWords kNextStepWords[] = {
    // step                       window                                 command line
    {NextStep::Again, "press Update again", "run flash again"},
    {NextStep::AgainWithCode, "press Update again", "run flash again with --code CODE"},
    {NextStep::AgainWithFile, "choose FILE and press Update again",
     "run flash again with --file FILE"},
    {NextStep::AgainWithCodeAndFile, "press Update again and choose FILE",
     "run flash again with --code CODE --file FILE"},
};
// The step's words for u's face, FILE filled in.
std::string NextStepText(const UpdateRun& u, NextStep step);
// Another run for the unit as it is now: with its code when it waits in its boot loader
// (AgainWithCode), else Again; `withFile` asks for a firmware file too.
NextStep RunAgainStep(const UpdateRun& u, bool withFile = false);
// "Keep the unit switched on. " when MustKeepSwitchedOn, else "".
std::string KeepOnFirst(const UpdateRun& u);

// Fatal boxes end in a line break and this text.
constexpr const char* kPressOkToClose = "Press OK to close";
// Shows the fatal box (OK only) and ends the program with exit code 0.
Flow EndWithMessage(UpdateRun& u, const std::string& text, const std::string& title);

// The "Invalid Hex File" box: the reason, then, for a unit waiting in its boot loader,
// the step with another file.
Flow EndWithInvalidFile(UpdateRun& u, const std::string& reason);

// Upper-case hexadecimal, zero-padded to `digits`.
std::string Hex(uint32_t value, int digits);

}  // namespace vorn::updater
