#pragma once
// The panel's whole vocabulary towards the instrument: short ASCII commands ending in
// CR LF (the baud-rate setting "u" ends in CR alone), the queries and their waits, the
// baud-rate exchange and the frequency-shift count. The status line the unit answers
// "m?" with is read by panel/status_line.h.
//
// While the program stops (PanelState::stopRequested, vornctl on a signal) nothing goes
// out and no wait is waited, except in a rate exchange that has begun (RateExchangeHold).
//
// Threads: CommandSet runs on the UI thread.

#include <string>
#include <string_view>

#include "base/clock.h"
#include "panel/panel_state.h"
#include "serial/serial_port.h"

namespace vorn::panel {

// Pauses and waits of the exchanges, in milliseconds.
inline constexpr int kCommandPauseMs = 100;  // after each setting command of a composite exchange
constexpr int kQueryWaitMs = 2600;           // longest wait for a reply (100 ms + 25 x 100 ms)
// A reply that is still arriving (a long capture read-out: 10,000 cycles take about 5 s at
// 115200 baud) is waited for up to this long, as long as bytes keep coming.
inline constexpr int kLongReplyWaitMs = 30000;

// A cycle of f kHz lasts 40000 / f ticks of 25 ns.
inline constexpr double kTicksPerMs = 40000.0;

// A query's outcome: the line SendQuery returns, and whether the unit answered at all
// (a line end came within the wait) or the line is an older one.
struct QueryReply {
  std::string line;
  bool answered = false;
};

class CommandSet {
 public:
  CommandSet(SerialPort& port, PanelState& state, Clock& clock);

  // The command text and CR LF in one write.
  void SendCommand(std::string_view text);
  // The command text, the argument in decimal with no leading zeros, CR LF, in one
  // write. Arguments are never negative in the panel's own use.
  void SendCommand(std::string_view text, int argument);

  // Sends q and waits for the instrument's next line: a line end that arrives ends the
  // wait at once. For every query but "m?" and "z" (whose replies can have its shape) a
  // line of the status line's shape is a poll's late answer, not the reply: it is passed
  // over and the wait goes on. Never waits longer than 2.6 s; without a reply it returns
  // whatever `lastLine` holds (an older line; for those queries never a status line that
  // came during the wait). Status lines stay out of the boxes while it waits
  // (`queryPending`).
  std::string SendQuery(std::string_view q);
  // SendQuery that also says whether the unit answered.
  QueryReply Ask(std::string_view q);
  // Ask for a reply that may take long to arrive whole: the 2.6 s wait is counted again
  // from each byte that comes, up to kLongReplyWaitMs after the request.
  QueryReply AskLong(std::string_view q);

  // Moves the instrument and the port to `rate`: asks "u?", and unless the unit already
  // runs at the rate sends "u" + rate + CR, switches the port 25 ms later, confirms with
  // "U" 25 ms after that and pauses 150 ms. Returns 1 when no change was needed, else 0.
  // The reader thread must be running: the exchange waits for its replies.
  int SetInstrumentBaud(int rate);
  // The second half of SetInstrumentBaud, for a caller that has already asked "u?":
  // "u" + rate + CR, the port's own change 25 ms later, "U" 25 ms after that, 150 ms.
  void ChangeRate(int rate);

  // The frequency-shift command for `freqShift` and `inputFrequency`, then 100 ms.
  void SendFreqShift();
  // The shift follows the input frequency: the count is taken from the frequency the
  // unit last reported, which is 0 before the first status line (the start-up's shift
  // goes out as "fp0" or "fn0") and the old unit's after a change of port. When the shift
  // is on and its command for the frequency now known differs from the one last sent,
  // it goes out again, once, with its 100 ms. A frequency that moves within the count's
  // rounding sends nothing. True when it was sent.
  bool FollowInputFrequency();

 private:
  QueryReply Query(std::string_view q, bool longReply);

  SerialPort& port_;
  PanelState& state_;
  Clock& clock_;
  // The frequency-shift command last sent ("" for none since the program started).
  std::string shiftSent_;
};

// The frequency-shift command for a shift of `shiftPercent` at an input frequency of
// `inputKhz`: "fp0" for no shift, else "fp" (up) or "fn" (down) with the count of ticks
// the period changes by. With no input frequency yet (0) the count is 0.
std::string FreqShiftCommand(int shiftPercent, double inputKhz);

// Poll cadence of the 1000 ms timer: `pollTick` counts 1 to 9 and wraps to 0 on the
// tenth tick, which sends nothing. True when this tick sends "m?" (not during a capture).
bool PollTickSendsStatusQuery(PanelState& state);

}  // namespace vorn::panel
