// The status line's shape and where its fields land, the bottom-echo refresh count, the
// frequency-shift counts and the poll cadence: the parts of the command set that need
// no line.

#include "panel/status_line.h"

#include <gtest/gtest.h>

#include "panel/command_set.h"
#include "panel/control_ids.h"
#include "tests/panel/recording_view.h"

namespace vorn::panel {
namespace {

using testing::RecordingView;

TEST(StatusLine, ShapeAndFieldPlacement) {
  struct Case {
    const char* line;
    bool accepted;
    std::array<const char*, 8> fields;
  };
  const Case cases[] = {
      // First comma at character 7, field 8 cut to five characters.
      {"12.345,100,500,1.2,12.3,100,30.0,50.00000",
       true,
       {"12.345", "100", "500", "1.2", "12.3", "100", "30.0", "50.00"}},
      // First comma at 5 and at 9: the limits.
      {"1234,a,b,c,d,e,f,g", true, {"1234", "a", "b", "c", "d", "e", "f", "g"}},
      {"12345678,2", true, {"12345678", "2", "", "", "", "", "", ""}},
      // First comma at 4 or 10, no comma, exactly five characters: not a status line.
      {"123,5678,9", false, {}},
      {"123456789,1,2", false, {}},
      {"123456789", false, {}},
      {"1234,", false, {}},
      // Quoted fields lose their quotes and keep their commas; leading spaces go.
      {"12.345,  \"x,y\" ,3,4,5,6,7,\"8,9 long\"",
       true,
       {"12.345", "x,y", "3", "4", "5", "6", "7", "8,9 l"}},
      // Fewer than eight fields: the rest are empty.
      {"50.000,300", true, {"50.000", "300", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    auto parsed = ParseStatusLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.line;
    if (!parsed) continue;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(parsed->field[i], c.fields[i]) << c.line << " #" << i + 1;
  }
}

TEST(StatusLine, FillsBoxesThroughTheUiQueueAndCountsTheBottomEchoDown) {
  PanelState state;
  RecordingView view;
  state.bottomEchoRefresh = 2;
  const char* line = "12.345,100,500,1.2,12.3,100,30.0,50.00000";

  HandleStatusLine(line, state, view);
  EXPECT_TRUE(view.texts.empty()) << "box writes go through the UI thread's queue";
  EXPECT_DOUBLE_EQ(state.inputFrequency.load(), 12.345);
  EXPECT_EQ(view.RunPosted(), 1u);
  const std::map<int, std::string> all = {
      {kInputFrequencyBox, "12.345"}, {kInputWidthBox, "100"},        {kInputPeriodBox, "500"},
      {kInputVoltsBox, "1.2"},        {kFreqShiftDisplayBox, "12.3"}, {kWidthDisplayBox, "100"},
      {kBottomDepthBox, "30.0"},      {kBottomLevelBox, "50.00"}};
  EXPECT_EQ(view.texts, all);
  EXPECT_EQ(state.bottomEchoRefresh.load(), 1);

  HandleStatusLine("13.0,1,2,3,4,5,31.0,49", state, view);
  view.RunPosted();
  EXPECT_EQ(view.texts[kBottomDepthBox], "31.0");
  EXPECT_EQ(state.bottomEchoRefresh.load(), 0);

  // Refresh used up: fields 1 to 6 still land, the bottom echo boxes keep their text.
  view.textWrites.clear();
  HandleStatusLine("14.0,1,2,3,4,5,99.0,1", state, view);
  view.RunPosted();
  EXPECT_EQ(view.textWrites.size(), 6u);
  EXPECT_EQ(view.texts[kInputFrequencyBox], "14.0");
  EXPECT_EQ(view.texts[kBottomDepthBox], "31.0");
  EXPECT_EQ(state.bottomEchoRefresh.load(), 0);

  // A line of the wrong shape changes nothing at all.
  HandleStatusLine("115200", state, view);
  EXPECT_EQ(view.PostedCount(), 0u);
  EXPECT_DOUBLE_EQ(state.inputFrequency.load(), 14.0);
}

TEST(FreqShift, CountsForShiftAndInputFrequency) {
  struct Case {
    int shift;
    double inputKhz;
    const char* command;
  };
  const Case cases[] = {
      {10, 12.5, "fp291"},   // base 3200, shifted 2909
      {-10, 12.5, "fn356"},  // shifted 3556
      {0, 12.5, "fp0"},     {0, 0, "fp0"},
      {20, 0, "fp0"},                           // no status line yet: no frequency, count 0
      {-20, 0, "fn0"},      {20, 50, "fp133"},  // 800 - 667
      {-100, 50, "fn0"},                        // no finite shifted period: count 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreqShiftCommand(c.shift, c.inputKhz), c.command) << c.shift << " " << c.inputKhz;
  }
}

TEST(PollCadence, NineStatusQueriesInTenTicksAndNoneDuringACapture) {
  PanelState state;
  std::string ticks;
  for (int i = 0; i < 20; ++i) ticks += PollTickSendsStatusQuery(state) ? 'm' : '-';
  EXPECT_EQ(ticks, "mmmmmmmmm-mmmmmmmmm-");
  state.captureBusy = true;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(PollTickSendsStatusQuery(state));
  EXPECT_EQ(state.pollTick, 0);  // the count goes on while nothing is sent
}

}  // namespace
}  // namespace vorn::panel
