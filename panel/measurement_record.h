#pragma once
// The record of measurements: one CSV row per status line that fills the boxes, with the
// time it arrived, to a file ("Record Measurements..." and vornctl --record) or to
// standard output (vornctl without a window).
//
//   time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,
//   echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv
//
// The time is local, ISO 8601 with milliseconds and the UTC offset; the eight fields are
// the status line's exactly as the unit sent them (the level whole, not cut to the five
// characters its box shows). A gap in the times is a time the unit did not answer (a
// port change, a reconnect, a capture).
//
// A change of the link (vornctl on the command line) is a marker row: the time, then the
// event after a "#" in the first field's column, the other fields empty, so that every
// row has the same nine columns and no number starts with "#":
//
//   2026-12-13T12:54:19.250+01:00,#disconnected,,,,,,,
//
// Threads: Start and Stop on the UI thread; Add on the reader thread. Every member may
// be called from any thread; a row is written whole or not at all.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "base/csv_file.h"

namespace vorn::panel {

inline constexpr std::array<const char*, 9> kRecordColumns = {
    "time",           "input_frequency_khz", "input_width_us", "input_period_ms",
    "input_volts_pp", "echo_frequency_khz",  "echo_width_us",  "bottom_depth",
    "bottom_level_mv"};
// The header row, without its line end.
std::string RecordHeader();
// One row, with its line end.
std::string RecordRow(std::chrono::system_clock::time_point arrived,
                      const std::array<std::string, 8>& fields);
// A marker row for `event` ("disconnected"), with its line end.
std::string RecordMarkerRow(std::chrono::system_clock::time_point when, const std::string& event);

class MeasurementRecord {
 public:
  // Told, once, why the record stopped on its own (a row could not be written: a full
  // disk, a pulled stick, a closed pipe). Called on the thread that added the row, with
  // the record already stopped.
  using StoppedFn = std::function<void(const std::string& why)>;

  // From now on rows go to `path` (appended; see CsvAppender). False, with why in
  // `error`, when the file cannot be used; a record running before stops either way.
  bool Start(const std::string& path, std::string& error);
  // From now on rows go to a stream the caller keeps open (standard output).
  void StartOnStream(std::FILE* stream);
  void Stop();
  bool Active() const { return active_.load(std::memory_order_acquire); }
  void SetOnStopped(StoppedFn onStopped);

  // One status line's fields (field 8 whole) as they arrived.
  void Add(std::chrono::system_clock::time_point arrived, const std::array<std::string, 8>& fields);
  // A marker row (RecordMarkerRow); not counted in Rows.
  void AddMarker(std::chrono::system_clock::time_point when, const std::string& event);
  // Rows written since the process started.
  uint64_t Rows() const { return rows_.load(); }

 private:
  mutable std::mutex mutex_;
  CsvAppender file_;
  StoppedFn onStopped_;
  std::atomic<bool> active_{false};
  std::atomic<uint64_t> rows_{0};
  // Writes a formatted row; false (the record stopped, onStopped_ told) when it failed.
  bool Write(const std::string& row);
};

}  // namespace vorn::panel
