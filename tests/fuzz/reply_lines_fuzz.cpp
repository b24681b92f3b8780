// The reply reader's line splitting fed arbitrary reads: it never writes or reads past
// its fixed buffers (the sanitizers watch), and it cuts the lines as a plain reference
// over an unbounded text does.
//
// Input: a series of reads, each one header byte and its bytes.
//   header 0x00..0x7F: a read of the next `header` bytes as they are;
//   header 0x80..0xFF: a read of ((header & 0x7F) + 1) x 71 copies of the next byte
//   (71 to 9088 bytes), so short inputs reach the 8499-byte read limit and the
//   17,999-byte line limit.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "panel/line_splitter.h"

namespace {

using vorn::panel::kMaxLineBytes;
using vorn::panel::LineSplitter;

constexpr size_t kRunUnit = 71;
// Enough text for several over-long lines; the reference keeps all of it.
constexpr size_t kMaxFedBytes = 64 * 1024;

// The rule in its plainest form: a read is its text up to a NUL, at most 8499 bytes; LF
// and every other byte that is not printable ASCII or TAB is removed; CR ends a line; a
// line is its first 17,999 bytes.
struct ReferenceSplitter {
  std::string pending;  // the text since the last CR, however long
  std::string current;

  bool Feed(std::string_view read) {
    read = read.substr(0, read.find('\0'));
    read = read.substr(0, LineSplitter::kMaxChunkBytes);
    bool sawCr = false;
    size_t start = 0;
    for (;;) {
      const size_t cr = read.find('\r', start);
      for (char c : read.substr(start, cr == std::string_view::npos ? cr : cr - start)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte <= 0x7E) || c == '\t') pending += c;
      }
      if (cr == std::string_view::npos) break;
      current = pending.substr(0, kMaxLineBytes);
      pending.clear();
      sawCr = true;
      start = cr + 1;
    }
    return sawCr;
  }
  std::string_view Gathered() const { return std::string_view(pending).substr(0, kMaxLineBytes); }
};

[[noreturn]] void Fail(const char* what, size_t read) {
  std::fprintf(stderr, "reply lines: %s after read %zu\n", what, read);
  std::abort();
}

bool HoldsLineEnd(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void Compare(const LineSplitter& splitter, const ReferenceSplitter& reference, size_t read) {
  if (splitter.CurrentLine() != reference.current) Fail("current line differs", read);
  if (splitter.Gathered() != reference.Gathered()) Fail("gathered text differs", read);
  if (HoldsLineEnd(splitter.CurrentLine()) || HoldsLineEnd(splitter.Gathered())) {
    Fail("CR, LF or NUL inside a line", read);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LineSplitter splitter;
  ReferenceSplitter reference;
  size_t at = 0;
  size_t fed = 0;
  for (size_t read = 1; at < size && fed < kMaxFedBytes; ++read) {
    const uint8_t header = data[at++];
    std::string bytes;
    if (header & 0x80) {
      if (at >= size) break;
      bytes.assign(((header & 0x7Fu) + 1) * kRunUnit, static_cast<char>(data[at++]));
    } else {
      const size_t n = std::min<size_t>(header, size - at);
      bytes.assign(reinterpret_cast<const char*>(data + at), n);
      at += n;
    }
    fed += bytes.size();

    const bool sawCr = splitter.Feed(bytes);
    if (sawCr != reference.Feed(bytes)) Fail("line end seen differently", read);
    // The texts are compared whole where a line completes and at the end; in between
    // their lengths and last bytes, which keeps thousands of small reads quick.
    if (sawCr) Compare(splitter, reference, read);
    if (splitter.CurrentLine().size() != reference.current.size() ||
        splitter.Gathered().size() != reference.Gathered().size() ||
        (!splitter.Gathered().empty() &&
         splitter.Gathered().back() != reference.Gathered().back())) {
      Fail("texts differ in length or last byte", read);
    }
    if (splitter.CurrentLine().size() > static_cast<size_t>(kMaxLineBytes) ||
        splitter.Gathered().size() > static_cast<size_t>(kMaxLineBytes)) {
      Fail("text longer than its buffer", read);
    }
  }
  Compare(splitter, reference, SIZE_MAX);
  return 0;
}
