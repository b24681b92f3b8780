#pragma once
// The control panel's process-wide records: PanelState (live values, flags and capture
// data) and PanelSettings (the persistent settings, one text per settings-file key).
//
// Two threads share PanelState: the UI thread (window events, timer, all sending) and
// the reader thread. The shared fields are atomics or, for the line, a locked buffer
// handed over whole; every other field belongs to the UI thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "panel/measurement_record.h"
#include "serial/serial_port.h"

namespace vorn::panel {

// `lastLine` and the reader's line buffers are 18,000 bytes holding at most 17,999 bytes
// of text; storing longer text keeps its first bytes.
constexpr int kLineBufferBytes = 18000;
constexpr int kMaxLineBytes = kLineBufferBytes - 1;
constexpr int kMaxCycles = 2500;

// Ranges of the settings the operator sets: frequency shift in percent, period stretch,
// fish echo pulses on and off.
constexpr int kMinShiftPercent = -20;
constexpr int kMaxShiftPercent = 20;
constexpr int kMaxStretch = 99;
constexpr int kMaxPulses = 50;

// The most recent complete line from the instrument. Written by the reader thread, read
// by the UI thread; a reader always sees one whole line, never a mix of two.
class SharedLine {
 public:
  void Store(std::string_view line);
  std::string Load() const;

 private:
  mutable std::mutex mutex_;
  std::array<char, kLineBufferBytes> text_{};
  size_t length_ = 0;
};

// `replyArrived`: set by the reader when its gathered text holds a line end, cleared by
// SendQuery. Waiting on it wakes as soon as it is set.
class ReplyFlag {
 public:
  void Set();
  void Clear();
  bool IsSet() const { return set_.load(); }
  // Waits until the flag is set or timeoutMs passes; true when set.
  bool WaitFor(int timeoutMs);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

inline constexpr int16_t kBottomEchoRefreshLines = 5;

struct PanelState {
  // Settings in force (UI thread).
  bool freqShiftEnabled = false;
  int32_t freqShift = 0;  // percent, -20..20
  bool periodStretchEnabled = false;
  int32_t periodStretch = 0;  // 0..99
  bool fishEchoEnabled = false;
  int32_t onPulses = 0;           // 0..50
  int32_t offPulses = 0;          // 0..50
  int32_t bottomDepthTenths = 0;  // 5..5000
  int32_t fishDepthTenths = 0;    // 5..5000, never deeper than the bottom
  double bottomDepth = 0;         // the same depths in whole units
  double fishDepth = 0;

  // Measurements, written by the reader thread.
  std::atomic<double> inputFrequency{0};  // kHz, field 1 of the last accepted status line
  SharedLine lastLine;
  // Counts kept by the reader thread for the link watch and the long read-out wait:
  // status lines shown in the boxes, and every byte received.
  std::atomic<uint64_t> statusLinesShown{0};
  std::atomic<uint64_t> bytesReceived{0};
  // Each status line that fills the boxes, kept while a record runs (reader thread).
  MeasurementRecord record;

  // The last capture (UI thread).
  int32_t cycleCount = 0;
  std::array<double, kMaxCycles + 1> cycleFreq{};  // kHz, index 1..2500
  double cycleFreqMin = 0;
  double cycleFreqMax = 0;
  // The read-out the graph was drawn from, for the capture's export.
  std::string captureText;

  // Flags and counters.
  std::atomic<bool> queryPending{false};  // UI thread writes; the reader keeps off the boxes
  ReplyFlag replyArrived;
  // How many more status lines may overwrite the bottom depth and level boxes. Set by
  // the UI thread (kBottomEchoRefreshLines at window start and after ApplySettings),
  // counted down by the reader.
  std::atomic<int16_t> bottomEchoRefresh{0};
  // Set at window start, cleared (by the reader) once a status line has filled the bottom
  // depth and level boxes: until then they hold nothing the unit reported in this run.
  std::atomic<bool> bottomBoxesUnreported{false};
  int16_t pollTick = 0;                    // 0..9
  std::atomic<bool> captureBusy{false};    // a capture runs: no status query
  int32_t updatingControls = 0;            // the logic itself is writing controls
  std::atomic<bool> quitRequested{false};  // the reader thread ends when it sees it
  // The program is ending on a stop signal (vornctl on the command line): the exchange
  // under way sends nothing more, makes no pause and waits for no reply (ExchangesStopped),
  // so that the close exchange can follow at once. A rate query or change that has begun
  // is finished whole first (RateExchangeHold), so that the port and the unit agree on
  // the rate the close exchange speaks at. Set from a signal handler: lock-free only.
  std::atomic<bool> stopRequested{false};
  std::atomic<int> rateExchangesUnderWay{0};

  // The port's identity: its text, `portNumber` and `portMenuUsed`.
  PortChoice portChoice;
};

// True while a stop request cuts the exchanges short (see `stopRequested`).
inline bool ExchangesStopped(const PanelState& state) {
  return state.stopRequested.load() && state.rateExchangesUnderWay.load() == 0;
}

// Held for the whole of a rate query or change once its first byte is due: a stop that
// comes meanwhile waits for its end.
class RateExchangeHold {
 public:
  explicit RateExchangeHold(PanelState& state) : state_(state) { ++state_.rateExchangesUnderWay; }
  ~RateExchangeHold() { --state_.rateExchangesUnderWay; }
  RateExchangeHold(const RateExchangeHold&) = delete;
  RateExchangeHold& operator=(const RateExchangeHold&) = delete;

 private:
  PanelState& state_;
};

// The persistent settings, named as their keys are spelt in the file. Every value is a
// text exactly as read, typed or defaulted; numbers are taken from them only where they
// are used. The initial values are the defaults.
struct PanelSettings {
  std::string Commport = "15";
  std::array<std::string, 2> Freq_Shift{"0", "0"};      // on, percent -20..20
  std::array<std::string, 2> Width_Stretch{"0", "0"};   // on, stretch 0..99
  std::array<std::string, 3> Fish_Echo{"0", "1", "0"};  // on, on pulses, off pulses
  std::string Fish_Depth = "15.0";                      // depth units
  std::string Fish_Reply_Level = "50.0";                // millivolts
  std::string Bottom_Depth = "30";                      // depth units
  std::string Bottom_Reply_Level = "50.0";              // millivolts
  std::string Depth_Units = "cf";                       // "cf" feet, "cF" fathoms, "cm" metres
  std::string LastFileLoaded;
  std::string LastFileSaved;
};

// The depth units: the command that selects each (also the `Depth_Units` text), the
// label both depth labels then show, and its option button.
struct DepthUnit {
  const char* command;
  const char* label;
  int optionId;
};
extern const std::array<DepthUnit, 3> kDepthUnits;  // feet, fathoms, metres
// The unit whose command is exactly `command`, or nullptr.
const DepthUnit* FindDepthUnit(std::string_view command);

}  // namespace vorn::panel
