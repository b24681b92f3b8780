#pragma once
// The reader thread: collects everything the instrument sends, cuts it into lines at
// CR, keeps the last complete line in `lastLine` for SendQuery, and while no query waits
// hands each newly completed line to the status-line handling, once.

#include <functional>
#include <thread>

#include "base/clock.h"
#include "panel/line_splitter.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "serial/serial_port.h"

namespace vorn::panel {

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

  // Called on the reader thread after each status line has gone to the boxes. Set before
  // Start.
  void SetStatusLineHook(std::function<void()> hook) { statusLineHook_ = std::move(hook); }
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
  std::function<void()> statusLineHook_;
  std::thread thread_;
};

}  // namespace vorn::panel
