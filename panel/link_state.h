#pragma once
// The state of the link to the unit, as the window shows it in its status bar: one enum
// and one function that moves it on the link's events. The engine owns it and feeds it
// from its poll timer and the reader's status lines; the window only shows the text.
//
//   answering     status lines come; the status bar is empty
//   silent        3 polls in a row got no status line: "No reply from the unit on COMn
//                 since HH:MM:SS", the measurement boxes greyed as stale
//   disconnected  the device is gone (adapter pulled): "COMn disconnected; waiting for it
//                 to come back", the boxes greyed; the port is tried again once a second
//   reconnecting  the port has just been (re)opened and the start-up exchange has run; no
//                 status line yet. The status bar is empty.
//
// Qt-free; UI thread only.

#include <cstdint>
#include <string>

namespace vorn::panel {

enum class LinkState { kAnswering, kSilent, kDisconnected, kReconnecting };
enum class LinkEvent { kStatusLine, kPollWithoutStatus, kHangUp, kReopened };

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

// The status bar's text for the state: `port` is the port's number, `since` the wall
// time ("HH:MM:SS") the unit was last heard (or the link opened).
std::string LinkStatusText(LinkState state, int port, const std::string& since);

// What a change of state tells the reader of a run's log or record, for a run on one
// port: "disconnected", "back" (the device is there again), "no reply from the unit",
// "unit restarted" (it answered the power-cycle probe), "unit answers again"; "" for a
// change that tells nothing new (the first status line after a (re)open).
std::string LinkChangeText(LinkState before, LinkState after);

// Local wall time of `secondsSinceEpoch` as "HH:MM:SS".
std::string WallClockText(int64_t secondsSinceEpoch);

}  // namespace vorn::panel
