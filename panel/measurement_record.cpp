/*
 * Formats measurement and marker rows as CSV text and appends them to the record's file under one
 * mutex. Add and AddMarker check Active, format the row without the lock, then Write appends it. A
 * failed append clears active_, and the stop callback, copied under the lock, is called only after
 * the lock is released. Start and StartOnStream hand the header row to the file.
 */
#include "panel/measurement_record.h"

namespace vorn::panel {

std::string RecordHeader() {
  std::string header;
  for (const char* column : kRecordColumns) {
    if (!header.empty()) header += ',';
    header += column;
  }
  return header;
}

std::string RecordRow(std::chrono::system_clock::time_point arrived,
                      const std::array<std::string, 8>& fields) {
  std::string row = IsoLocalTime(arrived);
  for (const std::string& field : fields) {
    row += ',';
    row += CsvField(field);
  }
  row += '\n';
  return row;
}

std::string RecordMarkerRow(std::chrono::system_clock::time_point when, const std::string& event) {
  std::string row = IsoLocalTime(when) + ',' + CsvField("#" + event);
  // Nine columns are the time, the event and seven empty fields, so size 9 minus 2 gives seven
  // commas.
  row.append(kRecordColumns.size() - 2, ',');
  row += '\n';
  return row;
}

bool MeasurementRecord::Start(const std::string& path, std::string& error) {
  std::lock_guard lock(mutex_);
  // Cleared first so that a failed Open leaves the record inactive.
  active_ = false;
  if (!file_.Open(path, RecordHeader(), error)) return false;
  active_ = true;
  return true;
}

void MeasurementRecord::StartOnStream(std::FILE* stream) {
  std::lock_guard lock(mutex_);
  file_.Attach(stream, RecordHeader());
  active_ = true;
}

void MeasurementRecord::Stop() {
  std::lock_guard lock(mutex_);
  active_ = false;
  file_.Close();
}

void MeasurementRecord::SetOnStopped(StoppedFn onStopped) {
  std::lock_guard lock(mutex_);
  onStopped_ = std::move(onStopped);
}

void MeasurementRecord::Add(std::chrono::system_clock::time_point arrived,
                            const std::array<std::string, 8>& fields) {
  if (!Active()) return;
  // Formatted outside the lock, which then covers the write alone.
  if (Write(RecordRow(arrived, fields))) ++rows_;
}

void MeasurementRecord::AddMarker(std::chrono::system_clock::time_point when,
                                  const std::string& event) {
  if (!Active()) return;
  Write(RecordMarkerRow(when, event));
}

bool MeasurementRecord::Write(const std::string& row) {
  StoppedFn tell;
  std::string why;
  {
    std::lock_guard lock(mutex_);
    // A row racing with Stop finds the file closed and is dropped without calling the callback.
    if (!file_.IsOpen()) return false;
    if (file_.Append(row, why)) return true;
    active_ = false;
    // Copied here and called after the lock is released, so the callback can call Stop or Start
    // without locking mutex_ twice.
    tell = onStopped_;
  }
  if (tell) tell(why);
  return false;
}

}  // namespace vorn::panel
