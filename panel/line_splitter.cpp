#include "panel/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace vorn::panel {

bool LineSplitter::Feed(std::string_view bytes) {
  // The read as text: up to a NUL, at most 8499 bytes.
  bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  bytes = bytes.substr(0, std::min<size_t>(bytes.size(), kMaxChunkBytes));

  bool sawCr = false;
  for (const char c : bytes) {
    if (c == '\n') continue;
    if (c == '\r') {
      std::memcpy(current_.data(), gathered_.data(), gatheredLength_);
      currentLength_ = gatheredLength_;
      gatheredLength_ = 0;
      sawCr = true;
    } else if (gatheredLength_ < static_cast<size_t>(kMaxLineBytes)) {
      gathered_[gatheredLength_++] = c;
    }
  }
  return sawCr;
}

}  // namespace vorn::panel
