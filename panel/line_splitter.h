#pragma once
// The reader thread's line splitting, one read at a time: pure, fixed buffers, no port.

#include <array>
#include <cstddef>
#include <string_view>

#include "panel/panel_state.h"

namespace vorn::panel {

// Cuts what the instrument sends into lines.
//   - A NUL byte ends the read's text; the bytes after it are lost.
//   - A read is kept to 8499 bytes (the reader never asks for more).
//   - LF bytes are removed, and so is every other byte that is not printable ASCII or
//     TAB (XON/XOFF, line noise); CR ends a line. When several lines complete in one
//     read, the current line becomes the last of them and the earlier ones are dropped.
//   - A line is kept to its first 17,999 bytes: once the gathered text is full, the
//     input up to the next CR is discarded and that CR completes the shortened line. A
//     "z" read-out of more than 2,500 cycles can exceed the buffer; its head holds the
//     2,500 cycles the panel stores, and the lines after it split as usual.
class LineSplitter {
 public:
  static constexpr int kChunkBytes = 8500;
  static constexpr int kMaxChunkBytes = kChunkBytes - 1;

  // One read's bytes; true when they completed at least one line (a reply has arrived).
  bool Feed(std::string_view bytes);
  // The most recent complete line; unchanged by a read that completes none.
  std::string_view CurrentLine() const { return {current_.data(), currentLength_}; }
  // Bytes gathered towards the next line (its head, once the line outgrew the buffer).
  std::string_view Gathered() const { return {gathered_.data(), gatheredLength_}; }

 private:
  std::array<char, kLineBufferBytes> gathered_{};
  std::array<char, kLineBufferBytes> current_{};
  size_t gatheredLength_ = 0;
  size_t currentLength_ = 0;
};

}  // namespace vorn::panel
