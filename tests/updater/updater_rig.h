#pragma once
// Test rig for the updater's logic: a recording window, a clock that records every pause
// (and sleeps a fraction of it), and the updater on a real pty whose far side is either
// a scripted peer or the simulated test set.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "sim/hex_writer.h"
#include "sim/unit.h"
#include "tests/support/temp_ports.h"
#include "updater/boot_loader.h"
#include "updater/processor.h"
#include "updater/updater.h"

namespace vorn::updater::testing {

// What the detection sends before a word of the application's language when no boot
// loader answers: the filler for a held configuration write, the probe, the filler for a
// held page write, the probe again.
inline const std::string kAppPathPrefix = std::string(kConfigFillerBytes, '\x01') + "\x09" +
                                          std::string(kPageFillerBytes, '\x01') + "\x09";

// The window's status line for a unit that answers nothing at all.
inline const std::string kNoUnitAnswerLine =
    std::string(kNoUnitAnswerHint) + ", then press Update again.";

struct ShownBox {
  std::string text;
  std::string title;
  Buttons buttons;
};

// Also a window's face for the controller: the closings of what is open above it are
// counted.
class RecordingView : public UpdaterWindowView {
 public:
  void ShowStatus(const std::string& text) override { statusLines.push_back(text); }
  void SetProgressRange(int32_t minimum, int32_t maximum) override {
    progressRanges.push_back({minimum, maximum});
  }
  void SetProgressPosition(int32_t position) override { progressPositions.push_back(position); }
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  void EndProgram(int exitCode) override { endCodes.push_back(exitCode); }
  void CloseDialogs() override { ++dialogsClosed; }

  std::vector<std::string> statusLines;
  std::vector<std::pair<int32_t, int32_t>> progressRanges;
  std::vector<int32_t> progressPositions;
  std::vector<ShownBox> boxes;
  std::deque<Answer> boxAnswers;         // Ok when empty
  std::vector<std::string> prompts;      // "title|prompt" per showing
  std::deque<std::string> inputAnswers;  // "EXIT" when empty, so a test cannot hang
  std::vector<FileDialogRequest> fileDialogs;
  std::deque<std::string> fileAnswers;  // "" (Cancel) when empty
  std::vector<int> endCodes;
  int dialogsClosed = 0;
};

// Records every pause; sleeps 1/divisor of it for real so replies over the pty can
// arrive, and calls onSleep first. Its time runs as the updater sees it: the part of a
// pause (or of a reply wait that ran out) not slept for real is added to NowMs.
class RecordingClock : public Clock {
 public:
  explicit RecordingClock(int divisor) : divisor_(divisor) {}
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  // Records the wait and polls for 1/divisor of it; a wait that ends on input skips
  // nothing.
  short PollInput(LineHandle line, int ms) override;

  std::vector<int> sleeps;
  std::vector<int> waits;  // reply waits: the milliseconds asked for
  std::function<void(int ms)> onSleep;

 private:
  int divisor_;
  int64_t skippedMs_ = 0;
};

// The updater on port 4 of a private ports folder.
struct Rig {
  explicit Rig(const std::string& devicePath, int clockDivisor);
  vorn::testing::TempPorts ports;
  RecordingClock clock;
  RecordingView view;
  PortChoice choice;
  SerialPort port;
  std::unique_ptr<UpdateRun> updater;
};

// A scripted boot loader on the far side of a pty: once the wire holds `afterBytes`
// bytes in all, it answers `reply`. The script runs inside the rig's pauses.
struct PeerStep {
  size_t afterBytes;
  std::string reply;
};
class ScriptedPeer {
 public:
  ScriptedPeer();
  // Pauses are taken at 1/5 of their length.
  Rig& rig() { return *rig_; }
  UpdateRun& u() { return *rig_->updater; }
  void Script(std::vector<PeerStep> steps);
  // Everything the updater has sent so far.
  const std::string& Wire();
  vorn::testing::PtyPeer& peer() { return peer_; }

 private:
  void Pump(int waitMs);
  vorn::testing::PtyPeer peer_;
  std::unique_ptr<Rig> rig_;
  std::deque<PeerStep> steps_;
  std::string wire_;
};

// The update log's rows after the header (which is checked), each without its start
// time and seconds (which are checked for form): port, found_by, model, device_id,
// processor, firmware_file, firmware_version, pages_written, verify, rewrites, ending,
// start_word.
std::vector<std::vector<std::string>> UpdateLogRows(const vorn::testing::TempPorts& ports);

// Makes a fresh temporary folder the current folder for the test's life (the updater
// looks for its firmware files and flash.ini there) and goes back afterwards.
class ScopedEmptyFolder {
 public:
  ScopedEmptyFolder();
  ~ScopedEmptyFolder();
  ScopedEmptyFolder(const ScopedEmptyFolder&) = delete;
  ScopedEmptyFolder& operator=(const ScopedEmptyFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

std::string Bytes(std::initializer_list<int> values);
using vorn::sim::HexFile;
using vorn::sim::HexRecord;
using vorn::sim::UpperRecord;
// "02 00 04 00", the simulated unit's journal form.
using vorn::sim::HexBytes;

}  // namespace vorn::updater::testing
