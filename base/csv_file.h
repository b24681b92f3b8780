#pragma once
// Records a spreadsheet opens: CSV text (RFC 4180, rows ending in LF), ISO 8601 local
// times, and a file appended to one whole row at a time. Shared by the control panel's
// measurement record and capture export and by the updater's update log.
//
// Threads: CsvAppender is not locked; its owner serialises the calls.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// A field as CSV holds it: in double quotes, with its quotes doubled, when it holds a
// comma, a double quote, CR or LF; as it is otherwise.
std::string CsvField(std::string_view text);
// The fields joined by commas, ending in LF.
std::string CsvRow(std::span<const std::string> fields);
std::string CsvRow(std::initializer_list<std::string_view> fields);

// Local time with milliseconds and the offset from UTC: "2026-12-13T07:05:09.042+01:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point time);

// A CSV file that rows are appended to. The header row goes out with the first row,
// unless the file already starts with it. Each row (with the header, the first time)
// goes to the file in one write and is flushed at once, so a crash or a pulled power
// plug costs at most the row being written; a file that ends inside a row (cut short
// that way) gets the rest of that line ended first. A write that fails (a full disk takes
// what still fits) is taken back: the file is cut to the end of its last whole row.
class CsvAppender {
 public:
  CsvAppender() = default;
  ~CsvAppender();
  CsvAppender(const CsvAppender&) = delete;
  CsvAppender& operator=(const CsvAppender&) = delete;

  // Opens `path` for appending, making it when it does not exist. False, with why in
  // `error`, when it cannot be opened or holds something other than this record (a
  // first line that is not `header`).
  bool Open(const std::string& path, std::string_view header, std::string& error);
  // Appends to an open stream the caller keeps (standard output); header first.
  void Attach(std::FILE* stream, std::string_view header);
  // False, with why in `error`, when the row could not be written whole; the appender
  // is closed then.
  bool Append(std::string_view row, std::string& error);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::string path_;
  std::string pending_;       // written before the next row: header and/or an ended line
  std::string buffer_;        // the stream's buffer, large enough for a row in one write
  uintmax_t wholeBytes_ = 0;  // the file's size up to its last whole row (a file of ours)
};

// A whole file written at once (a capture export): false with why in `error`.
bool WriteTextFile(const std::string& path, std::string_view text, std::string& error);

}  // namespace vorn
