/*
 * Writes CSV text and local timestamps, and keeps an append-only record file whose size is tracked
 * up to its last whole row. Open checks an existing file's first line and whether its last byte
 * ends a line, and queues the header or a newline in pending_. Append writes that queued text
 * together with the row and flushes. On failure it closes and cuts an owned file back to
 * wholeBytes_. Attach writes instead to a stream the caller keeps, which Close leaves open and
 * only clears errors on.
 */
#include "base/csv_file.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vorn {

namespace {

// Large enough for any row the programs write, so a row leaves in one write.
constexpr size_t kRowBufferBytes = 64 * 1024;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls last: 2000-03-01 gives era 5, yoe 0, doy
  // 0, and 5*146097-719468 = 11017 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t SecondsOf(const std::tm& tm) {
  return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * 86400 + tm.tm_hour * 3600 +
         tm.tm_min * 60 + tm.tm_sec;
}

// MinGW-w64 has the POSIX forms too (_POSIX_THREAD_SAFE_FUNCTIONS, set by the build).
void BrokenDown(std::time_t t, std::tm& local, std::tm& utc) {
  // The _r forms fill the caller's structs rather than a shared static one.
  localtime_r(&t, &local);
  gmtime_r(&t, &utc);
}

void AppendNumber(std::string& out, int64_t value, int digits) {
  std::string text = std::to_string(value);
  if (text.size() < static_cast<size_t>(digits)) out.append(digits - text.size(), '0');
  out += text;
}

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvRow(std::span<const std::string> fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += CsvField(fields[i]);
  }
  row += '\n';
  return row;
}

std::string CsvRow(std::initializer_list<std::string_view> fields) {
  std::string row;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) row += ',';
    first = false;
    row += CsvField(field);
  }
  row += '\n';
  return row;
}

std::string IsoLocalTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time.time_since_epoch()).count();
  // This floors toward negative infinity so the millisecond part stays in 0..999: ms -1 gives
  // seconds -1 and millis 999.
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  std::tm local{};
  std::tm utc{};
  BrokenDown(static_cast<std::time_t>(seconds), local, utc);
  // The offset is the difference of the two broken-down times, each read as UTC seconds: local
  // 08:00 against UTC 07:00 on the same day gives +60 minutes, written "+01:00".
  const int64_t offsetMinutes = (SecondsOf(local) - SecondsOf(utc)) / 60;
  std::string out;
  out.reserve(29);
  AppendNumber(out, local.tm_year + 1900, 4);
  out += '-';
  AppendNumber(out, local.tm_mon + 1, 2);
  out += '-';
  AppendNumber(out, local.tm_mday, 2);
  out += 'T';
  AppendNumber(out, local.tm_hour, 2);
  out += ':';
  AppendNumber(out, local.tm_min, 2);
  out += ':';
  AppendNumber(out, local.tm_sec, 2);
  out += '.';
  AppendNumber(out, ms - seconds * 1000, 3);
  out += offsetMinutes < 0 ? '-' : '+';
  const int64_t absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  AppendNumber(out, absMinutes / 60, 2);
  out += ':';
  AppendNumber(out, absMinutes % 60, 2);
  return out;
}

CsvAppender::~CsvAppender() { Close(); }

bool CsvAppender::Open(const std::string& path, std::string_view header, std::string& error) {
  Close();
  namespace fs = std::filesystem;
  std::error_code ec;
  pending_ = std::string(header) + "\n";
  wholeBytes_ = 0;
  // Only a regular file can be looked into; a device or a pipe takes the header.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec) {
    // Only a non-empty regular file is looked into, and its present size counts as whole, so a
    // failed first Append cuts back to exactly this size.
    wholeBytes_ = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first)) {
      error = path + ": cannot be read";
      return false;
    }
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first != header) {
      error = path + " holds other data (its first line is not the record's header)";
      return false;
    }
    in.clear();
    // A last byte other than LF means the file ends inside a row, so a newline is queued to end
    // that line, and the header is not written again.
    in.seekg(-1, std::ios::end);
    char last = '\n';
    in.get(last);
    pending_ = last == '\n' ? "" : "\n";
  }
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    error = path + ": " + ErrnoText(errno);
    return false;
  }
  buffer_.assign(kRowBufferBytes, '\0');
  // The buffer is a member because it must outlive the stream that uses it.
  std::setvbuf(file, buffer_.data(), _IOFBF, buffer_.size());
  file_ = file;
  owned_ = true;
  path_ = path;
  return true;
}

void CsvAppender::Attach(std::FILE* stream, std::string_view header) {
  Close();
  file_ = stream;
  owned_ = false;
  path_ = "standard output";
  pending_ = std::string(header) + "\n";
}

bool CsvAppender::Append(std::string_view row, std::string& error) {
  if (file_ == nullptr) {
    error = "the record is not open";
    return false;
  }
  bool written = true;
  // Cleared so that a failure which leaves errno untouched is reported as EIO rather than as some
  // earlier error.
  errno = 0;
  if (!pending_.empty()) {
    written = std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size();
  }
  written = written && std::fwrite(row.data(), 1, row.size(), file_) == row.size();
  // fflush is evaluated before `written`, so it runs even after a failed write.
  written = std::fflush(file_) == 0 && written;
  if (!written) {
    const int why = errno != 0 ? errno : EIO;
    error = path_ + ": " + ErrnoText(why);
    // Saved because Close resets owned_; a stream the caller keeps is never cut back.
    const bool ours = owned_;
    Close();
    // What part of the row did reach the file is cut off again.
    namespace fs = std::filesystem;
    std::error_code ec;
    if (ours && fs::is_regular_file(path_, ec) && fs::file_size(path_, ec) > wholeBytes_ && !ec) {
      fs::resize_file(path_, wholeBytes_, ec);
    }
    return false;
  }
  // Only a fully flushed row moves the whole size on: 100 bytes plus a 1-byte ended line and a
  // 20-byte row give 121.
  wholeBytes_ += pending_.size() + row.size();
  pending_.clear();
  return true;
}

void CsvAppender::Close() {
  if (file_ == nullptr) return;
  if (owned_) {
    std::fclose(file_);
  } else {
    std::clearerr(file_);
  }
  file_ = nullptr;
  owned_ = false;
}

bool WriteTextFile(const std::string& path, std::string_view text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + ErrnoText(errno);
    return false;
  }
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  // Read before fclose, which may change errno.
  const int why = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = path + ": " + ErrnoText(why);
    return false;
  }
  return true;
}

}  // namespace vorn
