#include "panel/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace vorn::panel {

namespace {

// The instrument's lines are printable ASCII (tabs included, which number reading
// skips). Any other byte is line noise, not text: the XOFF (0x13) and XON (0x11) a unit
// sends to pause the line, which arrive as data with flow control off, or the late tail
// of a reply after a glitch (0xAA 0xBB ...). Kept, it would become the head of the next
// line and push the status line's first comma out of place or turn its first field into
// text that reads as 0 kHz.
bool IsLineText(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte <= 0x7E) || c == '\t';
}

}  // namespace

bool LineSplitter::Feed(std::string_view bytes) {
  // The read as text: up to a NUL, at most 8499 bytes.
  bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  bytes = bytes.substr(0, std::min<size_t>(bytes.size(), kMaxChunkBytes));

  bool sawCr = false;
  for (const char c : bytes) {
    if (c == '\r') {
      std::memcpy(current_.data(), gathered_.data(), gatheredLength_);
      currentLength_ = gatheredLength_;
      gatheredLength_ = 0;
      sawCr = true;
    } else if (IsLineText(c) && gatheredLength_ < static_cast<size_t>(kMaxLineBytes)) {
      gathered_[gatheredLength_++] = c;
    }
  }
  return sawCr;
}

}  // namespace vorn::panel
