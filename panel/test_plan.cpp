/*
 * Reads a test plan's text into steps, refusing the whole plan at the first bad line with
 * "file:line: reason" in the caller's error string. PlanReader walks the lines in order, keeping
 * the current step as the last one pushed. A step's checks and seconds are read here; its setting
 * keys are run through the settings-script reader on a probe PanelSettings, so each value passes
 * exactly the test a script would give it. LoadTestPlan caps the file size, then hands the bytes
 * to ReadTestPlan.
 */
#include "panel/test_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>

#include "base/number_text.h"
#include "panel/apply_settings.h"
#include "panel/field_split.h"
#include "panel/settings_file.h"

namespace vorn::panel {

namespace {

// Kept in PlanQuantity's order: QuantityInfo indexes this by the enum, and ReadLine turns the
// index back into the enum.
constexpr std::array<PlanQuantityInfo, kPlanQuantities> kQuantities = {{
    {"Check_Frequency", "Frequency", "kHz", 2},
    {"Check_Width", "Width", "us", 0},
    {"Check_Period", "Period", "ms", 1},
    {"Check_Volts", "Volts", "V p-p", 1},
}};

// The settings a step may name: the keys of a settings script that set the unit, their
// number of values, the part of the set they are, and what they take, for the refusal.
struct PlanSettingKey {
  const char* key;
  int values;
  SettingPart part;
  const char* takes;
};
constexpr std::array<PlanSettingKey, 8> kSettingKeys = {{
    {"Depth_Units", 1, kPartDepthUnits, "cf (feet), cF (fathoms) or cm (metres)"},
    {"Bottom_Depth", 1, kPartBottomDepth, "a depth 0.5 to 500"},
    {"Bottom_Reply_Level", 1, kPartBottomLevel, "a level in mV above 0.006, up to 50"},
    {"Fish_Echo", 3, kPartFishEcho, "on (0 or 1) , on pulses 0 to 50 , off pulses 0 to 50"},
    {"Fish_Depth", 1, kPartFishDepth, "a depth 0.5 to 500"},
    {"Fish_Reply_Level", 1, kPartFishLevel, "a level in mV above 0.006, up to 50"},
    {"Freq_Shift", 2, kPartFreqShift, "on (0 or 1) , a shift of -20 to 20 percent"},
    {"Width_Stretch", 2, kPartPeriodStretch, "on (0 or 1) , a stretch of 0 to 99"},
}};
// Keys of the settings files that a step does not apply.
constexpr std::array<const char*, 3> kFileOnlyKeys = {"Commport", "LastFileLoaded",
                                                      "LastFileSaved"};

constexpr const char* kTitleKey = "Title";
constexpr const char* kSettleKey = "Settle_Seconds";
constexpr const char* kMeasureKey = "Measure_Seconds";
constexpr const char* kAskKey = "Ask";

// A value slot no field of a plan can leave behind when its test passes: a field that
// equals it is refused as well, which is right for a value of control characters.
constexpr const char* kUnset = "\x01\x02";

// Only spaces and tabs count as blanks here; CR and LF never reach it, since Read splits the lines
// at them.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text as one number (blanks around it allowed), or nullopt.
std::optional<double> WholeNumber(std::string_view text) {
  // The number must cover the whole trimmed text, so "30 ft" or "3 5" is refused, not read as 30
  // or 3.
  text = Trimmed(text);
  const std::string_view number = NumberText(text);
  if (number.empty() || number.size() != text.size()) return std::nullopt;
  const double value = ReadNumber(number);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The value slots of one settings key in `settings`.
std::vector<std::string*> Slots(PanelSettings& s, std::string_view key) {
  if (key == "Depth_Units") return {&s.Depth_Units};
  if (key == "Bottom_Depth") return {&s.Bottom_Depth};
  if (key == "Bottom_Reply_Level") return {&s.Bottom_Reply_Level};
  if (key == "Fish_Echo") return {&s.Fish_Echo[0], &s.Fish_Echo[1], &s.Fish_Echo[2]};
  if (key == "Fish_Depth") return {&s.Fish_Depth};
  if (key == "Fish_Reply_Level") return {&s.Fish_Reply_Level};
  if (key == "Freq_Shift") return {&s.Freq_Shift[0], &s.Freq_Shift[1]};
  // Every key not matched above gets Width_Stretch's slots; ReadSetting is the only caller, with
  // keys from kSettingKeys.
  return {&s.Width_Stretch[0], &s.Width_Stretch[1]};
}

// Used once per plan: `plan_`, `titleLine_` and `keyLines_` build up across ReadLine calls, and
// Read moves the plan out at the end.
class PlanReader {
 public:
  PlanReader(const std::string& fileName, std::string& error) : file_(fileName), error_(error) {}

  std::optional<TestPlan> Read(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 mark
    size_t start = 0;
    int lineNumber = 0;
    // The `<=` lets the text after a final line break be read as one last, empty line, which
    // ReadLine skips.
    while (start <= text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      ++lineNumber;
      if (!ReadLine(Trimmed(text.substr(start, end - start)), lineNumber)) return std::nullopt;
      if (end == text.size()) break;
      start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    if (plan_.steps.empty()) {
      error_ = file_ + ": the plan has no step (a line [Step 1] begins the first)";
      return std::nullopt;
    }
    return std::move(plan_);
  }

 private:
  // Returns false so that each test can end with `return Refuse(...)`, which Read turns into
  // nullopt.
  bool Refuse(int line, const std::string& why) {
    error_ = file_ + ":" + std::to_string(line) + ": " + why;
    return false;
  }

  bool ReadLine(std::string_view line, int n) {
    // The line is already trimmed, so an indented "'" comment or a line of blanks is skipped as
    // well.
    if (line.empty() || line.front() == '\'') return true;
    if (line.front() == '[') return ReadStepLine(line, n);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return Refuse(n, "\"" + std::string(line) + "\" is neither a key = value nor a [Step N]");
    }
    // Keys match with exact case: "bottom_depth" is refused as no key of a test plan.
    const std::string key(Trimmed(line.substr(0, equals)));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key == kTitleKey) {
      if (!plan_.steps.empty()) return Refuse(n, "Title belongs before the first [Step]");
      // 0 means no Title yet, since line numbers start at 1.
      if (titleLine_ != 0) {
        return Refuse(n, "Title is given twice (first on line " + std::to_string(titleLine_) + ")");
      }
      titleLine_ = n;
      plan_.title = std::string(value);
      return true;
    }
    if (!IsStepKey(key)) {
      if (std::find_if(kFileOnlyKeys.begin(), kFileOnlyKeys.end(),
                       [&](const char* k) { return key == k; }) != kFileOnlyKeys.end()) {
        return Refuse(n, key + " belongs to the settings files, not to a plan's step");
      }
      return Refuse(n, "\"" + key + "\" is no key of a test plan");
    }
    if (plan_.steps.empty()) return Refuse(n, key + " comes before the first [Step]");
    PlanStep& step = plan_.steps.back();
    // Ask may be given any number of times in a step; every other key only once per step, with
    // `keyLines_` emptied at each [Step] line.
    if (key != kAskKey) {
      auto [at, fresh] = keyLines_.emplace(key, n);
      if (!fresh) {
        return Refuse(n, key + " is given twice in step " + std::to_string(step.number) +
                             " (first on line " + std::to_string(at->second) + ")");
      }
    }
    if (key == kAskKey) {
      if (value.empty()) return Refuse(n, "Ask needs a question");
      step.questions.emplace_back(value);
      return true;
    }
    if (key == kSettleKey || key == kMeasureKey) return ReadSeconds(step, key, value, n);
    for (size_t q = 0; q < kQuantities.size(); ++q) {
      if (key == kQuantities[q].key) return ReadCheck(step, static_cast<PlanQuantity>(q), value, n);
    }
    // Only a kSettingKeys key gets here: IsStepKey passed, and Title, Ask, the seconds and the
    // checks were taken above.
    return ReadSetting(step, key, value, n);
  }

  static bool IsStepKey(const std::string& key) {
    if (key == kSettleKey || key == kMeasureKey || key == kAskKey) return true;
    for (const PlanQuantityInfo& q : kQuantities) {
      if (key == q.key) return true;
    }
    for (const PlanSettingKey& s : kSettingKeys) {
      if (key == s.key) return true;
    }
    return false;
  }

  bool ReadStepLine(std::string_view line, int n) {
    const std::string_view prefix = "[Step ";
    std::optional<double> number;
    // "[Step 12]" gives the inside text "12". The line is never empty here, since ReadLine skips
    // empty lines first.
    if (line.substr(0, prefix.size()) == prefix && line.back() == ']') {
      number = WholeNumber(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    }
    // "[Step 2.5]", "[Step 0]" and "[Step x]" are refused; "[Step  3 ]" passes, since WholeNumber
    // trims blanks.
    if (!number || *number < 1 || *number > 9999 || *number != std::floor(*number)) {
      return Refuse(n, "\"" + std::string(line) + "\" is no step: [Step N], N = 1 to 9999");
    }
    const int stepNumber = static_cast<int>(*number);
    // Numbers must rise but may skip: [Step 1] then [Step 5] is read, while [Step 5] then [Step 5]
    // or [Step 3] is refused.
    if (!plan_.steps.empty() && stepNumber <= plan_.steps.back().number) {
      return Refuse(n, "[Step " + std::to_string(stepNumber) + "] follows step " +
                           std::to_string(plan_.steps.back().number) +
                           ": the steps are numbered upwards");
    }
    PlanStep step;
    step.number = stepNumber;
    step.line = n;
    plan_.steps.push_back(std::move(step));
    keyLines_.clear();
    return true;
  }

  bool ReadSeconds(PlanStep& step, const std::string& key, std::string_view value, int n) {
    // Measure_Seconds must be at least 1; Settle_Seconds may be 0.
    const int least = key == kMeasureKey ? 1 : 0;
    const std::optional<double> seconds = WholeNumber(value);
    if (!seconds || *seconds < least || *seconds > kMaxPlanSeconds ||
        *seconds != std::floor(*seconds)) {
      return Refuse(n, key + ": \"" + std::string(value) + "\" is refused (whole seconds " +
                           std::to_string(least) + " to " + std::to_string(kMaxPlanSeconds) + ")");
    }
    (key == kMeasureKey ? step.measureSeconds : step.settleSeconds) = static_cast<int>(*seconds);
    return true;
  }

  bool ReadCheck(PlanStep& step, PlanQuantity quantity, std::string_view value, int n) {
    const PlanQuantityInfo& info = QuantityInfo(quantity);
    const std::string key = info.key;
    const std::string low(Trimmed(Field(value, 1, Blanks::kTrimSpacesAndTabs)));
    const std::string high(Trimmed(Field(value, 2, Blanks::kTrimSpacesAndTabs)));
    // Exactly one comma: "49 , 51 , 53" is refused rather than read as 49 to 51.
    const size_t commas = std::count(value.begin(), value.end(), ',');
    if (low.empty() || high.empty() || commas != 1) {
      return Refuse(n, key + " needs a low and a high limit in " + info.unit +
                           ": low , high (here \"" + std::string(value) + "\")");
    }
    const std::optional<double> lo = WholeNumber(low), hi = WholeNumber(high);
    if (!lo || !hi) {
      // When `lo` was read, the failed one is `high`, else `low` is named.
      return Refuse(n, key + ": \"" + (lo ? high : low) + "\" is not a number");
    }
    // Equal limits are taken, so a check may require one exact value.
    if (*lo > *hi) {
      return Refuse(n, key + ": the low limit " + low + " is above the high limit " + high);
    }
    // The texts are kept as written ("49.0"), so the results show the limits the plan gave.
    step.checks.push_back({quantity, *lo, *hi, low, high});
    return true;
  }

  bool ReadSetting(PlanStep& step, const std::string& key, std::string_view value, int n) {
    // Dereferenced without an end check: ReadLine passes only keys found in kSettingKeys.
    const PlanSettingKey& rule =
        *std::find_if(kSettingKeys.begin(), kSettingKeys.end(),
                      [&](const PlanSettingKey& s) { return key == s.key; });
    const auto refused = [&] {
      return Refuse(n, key + ": \"" + std::string(value) + "\" is refused (" + rule.takes + ")");
    };
    // The number of values first: a settings script reads a missing one as empty.
    const int given = 1 + static_cast<int>(std::count(value.begin(), value.end(), ','));
    if (given != rule.values) return refused();
    // The values read as a settings script reads them: each one stored only when it
    // passes its key's test there.
    PanelSettings probe;
    std::vector<std::string*> slots = Slots(probe, key);
    // A slot still at kUnset after reading failed its key's test in ReadSettingsText, which leaves
    // a refused value unstored.
    for (std::string* slot : slots) *slot = kUnset;
    ReadSettingsText(probe, key + " = " + std::string(value));
    std::vector<std::string*> into = Slots(step.settings, key);
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::string& field = *slots[i];
      // A plan's number is a number: text that reads as 0 in a script is refused here.
      if (field == kUnset || (key != "Depth_Units" && NumberText(field).empty())) {
        return refused();
      }
      *into[i] = field;
    }
    // The part bits build up over the step's setting keys, one bit per key given.
    step.parts |= rule.part;
    return true;
  }

  std::string file_;
  std::string& error_;
  TestPlan plan_;
  int titleLine_ = 0;
  std::map<std::string, int> keyLines_;  // the current step's keys and their lines
};

}  // namespace

const PlanQuantityInfo& QuantityInfo(PlanQuantity quantity) {
  return kQuantities[static_cast<size_t>(quantity)];
}

std::optional<TestPlan> ReadTestPlan(std::string_view text, const std::string& fileName,
                                     std::string& error) {
  return PlanReader(fileName, error).Read(text);
}

std::optional<TestPlan> LoadTestPlan(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  // One byte over the limit is read, so a file of exactly kMaxPlanFileBytes passes and one byte
  // more is refused.
  std::string content(kMaxPlanFileBytes + 1, '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<size_t>(file.gcount()));
  // Reaching end of file early sets only failbit and eofbit, so a short file goes on with the
  // `gcount` bytes it gave; only `bad` means the read failed.
  if (file.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  if (content.size() > kMaxPlanFileBytes) {
    error = path + ": larger than a test plan can be (" + std::to_string(kMaxPlanFileBytes / 1024) +
            " KiB)";
    return std::nullopt;
  }
  return ReadTestPlan(content, path, error);
}

}  // namespace vorn::panel
