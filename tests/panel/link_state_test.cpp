// The link's state machine and what the status bar says in each state.

#include "panel/link_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::panel {
namespace {

using E = LinkEvent;
using S = LinkState;

TEST(LinkState, MovesOnTheLinksEvents) {
  struct Case {
    const char* name;
    std::vector<E> events;
    S state;
  };
  const Case cases[] = {
      {"opened, first status line", {E::kStatusLine}, S::kAnswering},
      {"two polls without a line are not yet silence",
       {E::kStatusLine, E::kPollWithoutStatus, E::kPollWithoutStatus},
       S::kAnswering},
      {"the third is",
       {E::kStatusLine, E::kPollWithoutStatus, E::kPollWithoutStatus, E::kPollWithoutStatus},
       S::kSilent},
      {"a line in between starts the count again",
       {E::kPollWithoutStatus, E::kPollWithoutStatus, E::kStatusLine, E::kPollWithoutStatus,
        E::kPollWithoutStatus},
       S::kAnswering},
      {"never heard after opening",
       {E::kPollWithoutStatus, E::kPollWithoutStatus, E::kPollWithoutStatus},
       S::kSilent},
      {"silent, then heard",
       {E::kPollWithoutStatus, E::kPollWithoutStatus, E::kPollWithoutStatus, E::kStatusLine},
       S::kAnswering},
      {"hung up", {E::kStatusLine, E::kHangUp}, S::kDisconnected},
      // A line still in the reader when the device went is no sign of it back, and polls
      // do not go out while it is gone.
      {"gone stays gone", {E::kHangUp, E::kStatusLine, E::kPollWithoutStatus}, S::kDisconnected},
      {"reopened", {E::kHangUp, E::kReopened}, S::kReconnecting},
      {"reopened, silent again",
       {E::kHangUp, E::kReopened, E::kPollWithoutStatus, E::kPollWithoutStatus,
        E::kPollWithoutStatus},
       S::kSilent},
      {"reopened, heard", {E::kHangUp, E::kReopened, E::kStatusLine}, S::kAnswering},
      // "Comm Port" closed the port: a line still in the reader is from the port left, and
      // no poll goes out while the dialog is open.
      {"closed for the dialog",
       {E::kStatusLine, E::kClosedForDialog, E::kStatusLine, E::kPollWithoutStatus,
        E::kPollWithoutStatus, E::kPollWithoutStatus},
       S::kPortDialog},
      {"the dialog's port opened", {E::kClosedForDialog, E::kReopened}, S::kReconnecting},
      {"the dialog's port heard",
       {E::kClosedForDialog, E::kReopened, E::kStatusLine},
       S::kAnswering},
      {"the port left is gone", {E::kClosedForDialog, E::kHangUp}, S::kDisconnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkWatch watch;
    for (E e : c.events) MoveLink(watch, e);
    EXPECT_EQ(watch.state, c.state);
  }
}

TEST(LinkState, ReportsOnlyRealChanges) {
  LinkWatch watch;
  EXPECT_TRUE(MoveLink(watch, E::kStatusLine));
  EXPECT_FALSE(MoveLink(watch, E::kStatusLine));
  EXPECT_FALSE(MoveLink(watch, E::kPollWithoutStatus));
  EXPECT_FALSE(MoveLink(watch, E::kPollWithoutStatus));
  EXPECT_TRUE(MoveLink(watch, E::kPollWithoutStatus));
  EXPECT_FALSE(MoveLink(watch, E::kPollWithoutStatus));
}

TEST(LinkState, StatusBarTextsAndStaleBoxes) {
  EXPECT_EQ(LinkStatusText(S::kAnswering, "15", 115200, "12:54:19"),
            "COM15 \u00b7 115200 \u00b7 last line 12:54:19");
  EXPECT_EQ(LinkStatusText(S::kSilent, "7", 115200, "09:41:05"),
            "COM7 \u00b7 no reply since 09:41:05");
  EXPECT_EQ(LinkStatusText(S::kDisconnected, "15", 115200, "09:41:05"),
            "COM15 \u00b7 disconnected since 09:41:05");
  EXPECT_EQ(LinkStatusText(S::kReconnecting, "15", 115200, "09:41:05"), "COM15 \u00b7 starting");
  EXPECT_EQ(LinkStatusText(S::kPortDialog, "15", 115200, "09:41:05"),
            "COM15 \u00b7 closed for Comm Port");
  // Grey until the first status line after an opening, and whenever the unit is not heard.
  EXPECT_TRUE(LinkShowsStale(S::kSilent));
  EXPECT_TRUE(LinkShowsStale(S::kDisconnected));
  EXPECT_TRUE(LinkShowsStale(S::kReconnecting));
  EXPECT_TRUE(LinkShowsStale(S::kPortDialog));
  EXPECT_FALSE(LinkShowsStale(S::kAnswering));
  const std::string time = WallClockText(0);
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
}

// The words of a run's log and record for each change the watch can make on one port.
TEST(LinkState, ChangeTextsForALog) {
  struct Case {
    S before, after;
    const char* text;
  };
  for (const Case& c : {
           Case{S::kAnswering, S::kDisconnected, "disconnected"},
           Case{S::kSilent, S::kDisconnected, "disconnected"},
           Case{S::kDisconnected, S::kReconnecting, "back"},
           Case{S::kAnswering, S::kSilent, "no reply from the unit"},
           Case{S::kReconnecting, S::kSilent, "no reply from the unit"},
           Case{S::kSilent, S::kReconnecting, "unit restarted"},
           Case{S::kSilent, S::kAnswering, "unit answers again"},
           Case{S::kReconnecting, S::kAnswering, ""},
           // The operator's change of port is no event of the link.
           Case{S::kAnswering, S::kPortDialog, ""},
           Case{S::kPortDialog, S::kReconnecting, ""},
       }) {
    EXPECT_EQ(LinkChangeText(c.before, c.after), c.text)
        << static_cast<int>(c.before) << " -> " << static_cast<int>(c.after);
  }
}

}  // namespace
}  // namespace vorn::panel
