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
#include <memory>
#include <string>
#include <vector>

#include "sim/options.h"

namespace vorn::sim {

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
  // A COMn left by a simulator that did not end, to a pty that is gone, is replaced
  // (sim/dead_link.h), and PublishNote then says so.
  bool Publish(const std::string& portsFolder, int port, bool replace = false);
  // The line for the terminal about what Publish replaced; "" when nothing.
  std::string PublishNote() const;
  // The published link, "" when none.
  std::string PublishedLink() const;

  std::vector<JournalEntry> Journal() const;
  std::vector<std::string> JournalTexts() const;  // just the texts, in order
  void ClearJournal();

  bool InBootLoader() const;
  int Baud() const;  // the unit's current line rate
  // True while the unplug or replug fault has the line closed.
  bool Unplugged() const;
  // How many times a new device has been published (the replug fault, PutAdapterBack).
  int Replugs() const;
  // How many times the unit has been switched off and on (the powercycle fault,
  // SwitchOffAndOn).
  int PowerCycles() const;
  // The technician's hands, at any moment from any thread but the device thread (not from
  // the onJournal or onSent callbacks); each returns once the device thread has acted. PullAdapter:
  // the line dies now, as with the unplug fault (nothing if it is out already). PutAdapterBack: a
  // new device under the same COMn link, the unit unchanged, as the replug fault does (nothing
  // unless it is out). SwitchOffAndOn: the unit restarts now, as with the powercycle fault; its
  // memory stays.
  void PullAdapter();
  void PutAdapterBack();
  void SwitchOffAndOn();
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
