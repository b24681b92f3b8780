#pragma once
// The state of the link to the unit, as the window shows it in its status bar's link part
// (PanelView::ShowLink): one enum and one function that moves it on the link's events.
// The engine owns it and feeds it from its poll timer and the reader's status lines; the
// window only shows the text.
//
//   answering     status lines come: "COM15 · 115200 · last line 12:54:19", the time of
//                 the last status line
//   silent        3 polls in a row got no status line: "COM15 · no reply since 12:54:19"
//                 (the last status line, or the port's opening when none came since), the
//                 measurement boxes greyed as stale
//   disconnected  the device is gone (adapter pulled): "COM15 · disconnected since
//                 12:54:19", the boxes greyed; the port is tried again once a second
//   reconnecting  the port has just been (re)opened (the program's start included) and no
//                 status line has come since: "COM15 · starting", the boxes greyed
//   port dialog   "Comm Port" has closed the port (its unit put back to 9600 baud) and
//                 its dialog is open: "COM15 · closed for Comm Port", the boxes greyed;
//                 the port the dialog opens then starts as reconnecting
//
// Qt-free; UI thread only.

#include <cstdint>
#include <string>

namespace vorn::panel {

enum class LinkState { kAnswering, kSilent, kDisconnected, kReconnecting, kPortDialog };
enum class LinkEvent { kStatusLine, kPollWithoutStatus, kHangUp, kReopened, kClosedForDialog };

// Polls in a row without a status line before the unit counts as silent (about 3 s).
constexpr int kSilentAfterPolls = 3;

struct LinkWatch {
  LinkState state = LinkState::kReconnecting;
  int pollsWithoutStatus = 0;
};

// Moves the watch on one event; returns true when the state changed.
bool MoveLink(LinkWatch& watch, LinkEvent event);

// Whether the boxes that status lines fill are shown as stale in this state.
bool LinkShowsStale(LinkState state);

// The status bar's link part for the state. `port` names the port ("15" gives COM15),
// `baud` is the line's rate, `when` a wall time as "HH:MM:SS": of the last status line
// (answering), the last one or the opening (silent), the hang-up (disconnected).
std::string LinkStatusText(LinkState state, const std::string& port, int baud,
                           const std::string& when);

// What a change of state tells the reader of a run's log or record, for a run on one
// port: "disconnected", "back" (the device is there again), "no reply from the unit",
// "unit restarted" (it answered the power-cycle probe), "unit answers again"; "" for a
// change that tells nothing new (the first status line after a (re)open) and for the
// operator's own change of port.
std::string LinkChangeText(LinkState before, LinkState after);

// Local wall time of `secondsSinceEpoch` as "HH:MM:SS".
std::string WallClockText(int64_t secondsSinceEpoch);

}  // namespace vorn::panel
