/*
 * Moves a link watch on reader and timer events and turns its state into the status bar's link
 * text and a run log's change text. The caller learns from MoveLink's result whether anything
 * should be shown or logged. While the port is gone or closed for the dialog, status lines and
 * silent polls leave the watch alone. Only a hang-up, a reopen or the dialog's close moves it out
 * of those states.
 */
#include "panel/link_state.h"

#include <cstdio>
#include <ctime>

namespace vorn::panel {

bool MoveLink(LinkWatch& watch, LinkEvent event) {
  const LinkState before = watch.state;
  switch (event) {
    case LinkEvent::kStatusLine:
      // A line that was still in the reader when the device went, or when the dialog
      // closed the port, is no sign of a unit listening now.
      if (watch.state == LinkState::kDisconnected || watch.state == LinkState::kPortDialog) {
        break;
      }
      watch.state = LinkState::kAnswering;
      watch.pollsWithoutStatus = 0;
      break;
    case LinkEvent::kPollWithoutStatus:
      if (watch.state == LinkState::kDisconnected || watch.state == LinkState::kPortDialog) {
        break;
      }
      // From answering or reconnecting, the third poll in a row reaches 3 and the state becomes
      // silent. Later polls keep counting but leave the state as it is, so they return false.
      if (++watch.pollsWithoutStatus >= kSilentAfterPolls) watch.state = LinkState::kSilent;
      break;
    case LinkEvent::kHangUp:
      watch.state = LinkState::kDisconnected;
      watch.pollsWithoutStatus = 0;
      break;
    case LinkEvent::kReopened:
      watch.state = LinkState::kReconnecting;
      watch.pollsWithoutStatus = 0;
      break;
    case LinkEvent::kClosedForDialog:
      watch.state = LinkState::kPortDialog;
      watch.pollsWithoutStatus = 0;
      break;
  }
  // The result compares states only, so a counter that moves without a change of state reports no
  // change.
  return watch.state != before;
}

// Reconnecting and the dialog's closed port grey the boxes too, not just silence and
// disconnection.
bool LinkShowsStale(LinkState state) { return state != LinkState::kAnswering; }

std::string LinkStatusText(LinkState state, const std::string& port, int baud,
                           const std::string& when) {
  const std::string com = "COM" + port + " \u00b7 ";
  switch (state) {
    case LinkState::kAnswering:
      return com + std::to_string(baud) + " \u00b7 last line " + when;
    case LinkState::kSilent:
      return com + "no reply since " + when;
    case LinkState::kDisconnected:
      return com + "disconnected since " + when;
    case LinkState::kPortDialog:
      return com + "closed for Comm Port";
    case LinkState::kReconnecting:
      break;
  }
  // Reconnecting breaks out of the switch to this shared "starting" text.
  return com + "starting";
}

std::string LinkChangeText(LinkState before, LinkState after) {
  switch (after) {
    case LinkState::kDisconnected:
      return "disconnected";
    case LinkState::kReconnecting:
      if (before == LinkState::kPortDialog) return "";  // the port the operator chose
      return before == LinkState::kDisconnected ? "back" : "unit restarted";
    case LinkState::kSilent:
      return "no reply from the unit";
    case LinkState::kAnswering:
      // The first status line after a (re)open comes from reconnecting and so logs nothing.
      return before == LinkState::kSilent ? "unit answers again" : "";
    case LinkState::kPortDialog:
      // The operator's own doing, not the link's.
      return "";
  }
  return {};
}

std::string WallClockText(int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  localtime_r(&t, &local);
  // "HH:MM:SS" and its NUL take 9 of the 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace vorn::panel
