#pragma once
// The reader thread: collects everything the instrument sends, cuts it into lines at
// CR, keeps the last complete line in `lastLine` for SendQuery, and while no query waits
// hands that line to the status-line handling.

#include <array>
#include <string_view>
#include <thread>

#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "serial/clock.h"
#include "serial/serial_port.h"

namespace vorn::panel {

// The reader's private text buffers and its exact line splitting, one read at a time.
//   - A NUL byte ends the read's text; the bytes after it are lost.
//   - A read is kept to 8499 bytes, the gathered text to 17,999 (the first bytes win).
//   - LF bytes are removed; CR ends a line. When several lines complete in one read,
//     the current line becomes the last of them and the earlier ones are dropped.
//   - A gathered text that reaches 17,999 bytes with no CR can never complete a line;
//     it is dropped so that reading goes on.
class LineSplitter {
 public:
  static constexpr int kChunkBytes = 8500;
  static constexpr int kMaxChunkBytes = kChunkBytes - 1;

  // One read's bytes; true when the gathered text held a CR (a reply has arrived).
  bool Feed(std::string_view bytes);
  // The most recent complete line; the previous one again when a read completes none.
  std::string_view CurrentLine() const { return {current_.data(), currentLength_}; }
  // Bytes gathered towards the next line.
  std::string_view Gathered() const { return {gathered_.data(), gatheredLength_}; }

 private:
  std::array<char, kChunkBytes> chunk_{};
  std::array<char, kLineBufferBytes> gathered_{};
  std::array<char, kLineBufferBytes> current_{};
  size_t gatheredLength_ = 0;
  size_t currentLength_ = 0;
};

// Owns the reader thread. Start once the port is open; Stop ends and joins it.
class ReplyReader {
 public:
  // The idle wait: the thread wakes as soon as bytes arrive and looks at
  // `quitRequested` at least this often.
  static constexpr int kIdleWaitMs = 100;

  // `clock` paces the idle wait on a hung-up line, where the port's own wait returns
  // at once.
  ReplyReader(SerialPort& port, PanelState& state, PanelView& view, Clock& clock = SystemClock());
  ~ReplyReader();  // Stop()
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  void Start();
  bool Running() const { return thread_.joinable(); }
  // Sets `quitRequested` and waits for the thread to finish its current cycle (at
  // most one idle wait). The thread never waits for the UI thread, so this cannot hang.
  void Stop();

 private:
  void Run();

  SerialPort& port_;
  PanelState& state_;
  PanelView& view_;
  Clock& clock_;
  LineSplitter splitter_;
  std::thread thread_;
};

}  // namespace vorn::panel
