#include "panel/reply_reader.h"

#include <algorithm>

#include "panel/status_line.h"

namespace vorn::panel {

ReplyReader::ReplyReader(SerialPort& port, PanelState& state, PanelView& view, Clock& clock)
    : port_(port), state_(state), view_(view), clock_(clock) {}

ReplyReader::~ReplyReader() { Stop(); }

void ReplyReader::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread(&ReplyReader::Run, this);
}

void ReplyReader::Stop() {
  state_.quitRequested = true;
  if (thread_.joinable()) thread_.join();
}

void ReplyReader::Run() {
  while (!state_.quitRequested) {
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
    state_.bytesReceived += bytes.size();
    // A line arrives in as many reads as the line delivers pieces (a UART's FIFO
    // trigger, a USB adapter's packets). Only the read whose CR completes it hands it
    // on: once to SendQuery, once to the status-line handling, whose count-down of
    // `bottomEchoRefresh` must see each status line once.
    if (splitter_.Feed(bytes)) {
      state_.lastLine.Store(splitter_.CurrentLine());
      // Whether a query waits is read before it is woken: once woken, SendQuery clears
      // queryPending, and its answer would then be handled as a status line as well.
      const bool answersQuery = state_.queryPending;
      // Signalled once the line is stored, so a woken SendQuery reads the new line.
      state_.replyArrived.Set();
      if (!answersQuery && HandleStatusLine(splitter_.CurrentLine(), state_, view_) &&
          statusLineHook_) {
        statusLineHook_();
      }
    }
    std::this_thread::yield();
  }
}

}  // namespace vorn::panel
