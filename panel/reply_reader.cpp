#include "panel/reply_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "panel/command_set.h"

namespace vorn::panel {

bool LineSplitter::Feed(std::string_view bytes) {
  // The read as text: up to a NUL, at most 8499 bytes.
  size_t chunkLength = std::min<size_t>(bytes.find('\0'), bytes.size());
  chunkLength = std::min<size_t>(chunkLength, kMaxChunkBytes);
  std::memcpy(chunk_.data(), bytes.data(), chunkLength);

  const size_t room = kMaxLineBytes - gatheredLength_;
  const size_t taken = std::min(room, chunkLength);
  std::memcpy(gathered_.data() + gatheredLength_, chunk_.data(), taken);
  gatheredLength_ += taken;
  char* const begin = gathered_.data();
  gatheredLength_ = std::remove(begin, begin + gatheredLength_, '\n') - begin;

  char* const end = begin + gatheredLength_;
  // Every complete line is split off; only the last of them stays as the current line.
  char* const lastCr =
      std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), '\r').base();
  const bool sawCr = lastCr != begin;
  if (sawCr) {
    char* const lineEnd = lastCr - 1;
    char* const lineStart =
        std::find(std::make_reverse_iterator(lineEnd), std::make_reverse_iterator(begin), '\r')
            .base();
    currentLength_ = lineEnd - lineStart;
    std::memcpy(current_.data(), lineStart, currentLength_);
    gatheredLength_ = end - lastCr;
    std::memmove(begin, lastCr, gatheredLength_);
  }
  if (gatheredLength_ == static_cast<size_t>(kMaxLineBytes)) gatheredLength_ = 0;
  return sawCr;
}

ReplyReader::ReplyReader(SerialPort& port, PanelState& state, PanelView& view, Clock& clock)
    : port_(port), state_(state), view_(view), clock_(clock) {}

ReplyReader::~ReplyReader() { Stop(); }

void ReplyReader::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread(&ReplyReader::Run, this);
}

void ReplyReader::Stop() {
  state_.quitRequested = 1;
  if (thread_.joinable()) thread_.join();
}

void ReplyReader::Run() {
  while (state_.quitRequested == 0) {
    const int waiting = port_.BytesWaiting();
    if (waiting == 0) {
      // A closed port (while the operator changes ports) sleeps the same time here. A
      // hung-up line (adapter pulled, peer gone) reports readiness with nothing to
      // read: it gets the idle wait too instead of a busy loop.
      if (port_.WaitForInput(kIdleWaitMs) && port_.BytesWaiting() == 0) {
        clock_.SleepMs(kIdleWaitMs);
      }
      continue;
    }
    // Never more than the chunk holds: the rest stays waiting for the next cycle, which
    // follows at once, instead of being cut off.
    const std::string bytes = port_.ReceiveBytes(std::min(waiting, LineSplitter::kMaxChunkBytes));
    if (bytes.empty()) continue;
    const bool sawCr = splitter_.Feed(bytes);
    state_.lastLine.Store(splitter_.CurrentLine());
    // Signalled once the line is stored, so a woken SendQuery reads the new line.
    if (sawCr) state_.replyArrived.Set();
    if (state_.queryPending == 0) HandleStatusLine(splitter_.CurrentLine(), state_, view_);
    std::this_thread::yield();
  }
}

}  // namespace vorn::panel
