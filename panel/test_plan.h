#pragma once
// Test plans ("*.vtp"): a sounder check as numbered steps, written by a technician in a
// text editor in the key style of the settings scripts.
//
//   ' Bench check, 50 kHz sounders
//   Title = Bench check, 50 kHz
//   [Step 1]
//   Bottom_Depth = 30.0
//   Settle_Seconds = 5
//   Check_Frequency = 49.0 , 51.0
//   Ask = Does the sounder show 30 ft?
//   [Step 2]
//   Fish_Echo = 1 , 3 , 2
//   Check_Period = 400 , 600
//
// A step names settings (every key of a settings script that the unit is set with, in
// the same value forms and ranges), the seconds it settles and measures, the checks of
// the sounder's pulse as the unit measures it (low , high, judged on the median of the
// status lines collected) and yes/no questions to the operator. A plan is read whole
// before anything is sent: an unknown key, a value out of range, a missing or
// upside-down limit refuses it, naming the file and the line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_state.h"

namespace vorn::panel {

// The four measurements of the status line's first fields that a plan may check.
enum class PlanQuantity { kFrequency, kWidth, kPeriod, kVolts };
inline constexpr int kPlanQuantities = 4;

struct PlanQuantityInfo {
  const char* key;   // "Check_Frequency"
  const char* name;  // "Frequency", as the results name it
  const char* unit;  // "kHz"
  int decimals;      // of the median as the results show it
};
const PlanQuantityInfo& QuantityInfo(PlanQuantity quantity);

struct PlanCheck {
  PlanQuantity quantity;
  double low = 0;
  double high = 0;
  // The limits as written in the plan ("49.0"), as the results show them.
  std::string lowText;
  std::string highText;
};

// Defaults of a step's waits, and their ranges, in whole seconds.
inline constexpr int kDefaultSettleSeconds = 3;
inline constexpr int kDefaultMeasureSeconds = 3;
inline constexpr int kMaxPlanSeconds = 3600;

struct PlanStep {
  int number = 0;  // as its "[Step N]" line names it
  int line = 0;    // of that line
  // The settings it names: their values in `settings`, their parts (apply_settings.h's
  // SettingPart) in `parts`; every other value of `settings` is unused.
  PanelSettings settings;
  unsigned parts = 0;
  int settleSeconds = kDefaultSettleSeconds;
  int measureSeconds = kDefaultMeasureSeconds;
  std::vector<PlanCheck> checks;       // in the order written
  std::vector<std::string> questions;  // Ask, in the order written
};

struct TestPlan {
  std::string title;
  std::vector<PlanStep> steps;
};

// Reads a plan from its text; `fileName` names it in the error. nullopt, with the reason
// in `error` ("bench.vtp:7: Check_Width: the low limit 400 is above the high limit
// 200"), when it is refused. Lines end in CR LF, LF or CR; a line that starts with "'"
// is a comment; blank lines are ignored.
std::optional<TestPlan> ReadTestPlan(std::string_view text, const std::string& fileName,
                                     std::string& error);
// The most of a plan file that is read; a larger file is refused.
inline constexpr size_t kMaxPlanFileBytes = 256 * 1024;
// Reads the file `path`; a file that cannot be read, or is larger than
// kMaxPlanFileBytes, is refused too.
std::optional<TestPlan> LoadTestPlan(const std::string& path, std::string& error);

}  // namespace vorn::panel
