#include "panel/settings_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/file_replace.h"
#include "base/number_text.h"
#include "panel/control_ids.h"
#include "panel/field_split.h"
#include "panel/number_format.h"
#include "serial/port_naming.h"

namespace vorn::panel {

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr std::string_view kLineEnd = "\r\n";
// The reply levels' lower bound is the single-precision number nearest 0.006, compared
// as a double: 0.006 itself is refused, 0.0061 taken.
constexpr double kMinLevelMillivolts = static_cast<double>(0.006f);
// The check states are written in a field that the line then fills with blanks up to
// the next multiple of 14 characters, so the values of lines 6 and 7 start at column 29.
constexpr size_t kFillColumns = 14;

enum class Store { kPort, kFlag, kRange, kUnit, kWhole };

struct ValueTest {
  Store store;
  double lo = 0;
  double hi = 0;
};

// The keys in the order they are tried on each line.
struct KeyRule {
  const char* key;
  // Commport, Freq_Shift and Width_Stretch take the text after "=" as it is; the other
  // keys trim it.
  bool trimsValue;
  std::string& (*value)(PanelSettings&, int index);
  std::vector<ValueTest> tests;  // one per value field
};

const std::array<KeyRule, 11>& KeyRules() {
  // key                 trims  value slot                                   tests per field
  static const std::array<KeyRule, 11> rules{{
      {"Commport",
       false,
       [](PanelSettings& s, int) -> std::string& { return s.Commport; },
       {{Store::kPort}}},
      {"Freq_Shift",
       false,
       [](PanelSettings& s, int i) -> std::string& { return s.Freq_Shift[i]; },
       {{Store::kFlag}, {Store::kRange, kMinShiftPercent, kMaxShiftPercent}}},
      {"Width_Stretch",
       false,
       [](PanelSettings& s, int i) -> std::string& { return s.Width_Stretch[i]; },
       {{Store::kFlag}, {Store::kRange, 0, kMaxStretch}}},
      {"Fish_Echo",
       true,
       [](PanelSettings& s, int i) -> std::string& { return s.Fish_Echo[i]; },
       {{Store::kFlag}, {Store::kRange, 0, kMaxPulses}, {Store::kRange, 0, kMaxPulses}}},
      {"Fish_Depth",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.Fish_Depth; },
       {{Store::kRange, kMinDepthUnits, kMaxDepthUnits}}},
      {"Fish_Reply_Level",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.Fish_Reply_Level; },
       {{Store::kRange, kMinLevelMillivolts, 50}}},
      {"Bottom_Depth",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.Bottom_Depth; },
       {{Store::kRange, kMinDepthUnits, kMaxDepthUnits}}},
      {"Bottom_Reply_Level",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.Bottom_Reply_Level; },
       {{Store::kRange, kMinLevelMillivolts, 50}}},
      {"Depth_Units",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.Depth_Units; },
       {{Store::kUnit}}},
      {"LastFileLoaded",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.LastFileLoaded; },
       {{Store::kWhole}}},
      {"LastFileSaved",
       true,
       [](PanelSettings& s, int) -> std::string& { return s.LastFileSaved; },
       {{Store::kWhole}}},
  }};
  return rules;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool Passes(const ValueTest& test, const std::string& field) {
  const double v = ReadNumber(field);
  switch (test.store) {
    case Store::kPort:
      // Strictly between the numbers just outside the port range: 0 and 16 fail, a
      // fraction such as 15.5 passes.
      return v > kFirstPort - 1 && v < kLastPort + 1;
    case Store::kFlag:
      return field == "0" || field == "1";
    case Store::kRange:
      return test.lo <= v && v <= test.hi;
    case Store::kUnit:
      return FindDepthUnit(field) != nullptr;
    case Store::kWhole:
      return true;
  }
  return false;
}

// A key names its line only before the first "=" (anywhere when there is none): a file
// name after the "=" of "LastFileSaved", such as a folder called "Fish_Echo tests", is a
// value and never a key.
bool NamesKey(std::string_view line, const char* key) {
  return line.substr(0, line.find('=')).find(key) != std::string_view::npos;
}

void ReadLine(PanelSettings& settings, std::string line) {
  for (const KeyRule& rule : KeyRules()) {
    if (!NamesKey(line, rule.key)) continue;
    const size_t equals = line.find('=');
    std::string value = equals == std::string::npos ? line : line.substr(equals + 1);
    if (rule.trimsValue) value = std::string(Trimmed(value));
    const bool wholeValue = rule.tests[0].store == Store::kWhole;
    if (wholeValue) {
      rule.value(settings, 0) = value;
      continue;
    }
    line = value;
    for (size_t i = 0; i < rule.tests.size(); ++i) {
      std::string field = Field(value, static_cast<int>(i) + 1, Blanks::kTrimSpacesAndTabs);
      if (Passes(rule.tests[i], field)) rule.value(settings, static_cast<int>(i)) = field;
    }
  }
}

// The file a save writes: a symbolic link is followed to its target (through a chain of
// links too), so a linked "VORN_7Q2C.ini" stays a link and its target gets the lines. A
// dangling link names the file to be made.
std::string SaveTarget(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path path = name;
  std::error_code ec;
  // As many links as the kernel itself follows in one path.
  for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}

}  // namespace

void LoadDefaults(PanelSettings& settings) { settings = PanelSettings{}; }

void ReadSettingsText(PanelSettings& settings, std::string_view content) {
  std::string line;
  size_t i = 0;
  for (; i < content.size() && content[i] != kEndOfFile; ++i) {
    const char c = content[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
      ReadLine(settings, line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) ReadLine(settings, line);
}

void LoadSettingsFile(PanelSettings& settings, const std::string& name) {
  settings.LastFileLoaded = name;
  std::ifstream file(name, std::ios::binary);
  if (!file) return;
  std::string content(kMaxSettingsFileBytes, '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<size_t>(file.gcount()));
  ReadSettingsText(settings, content);
}

std::string SettingsFileText(const PanelSettings& s, bool freqShiftOn, bool periodStretchOn,
                             bool fishEchoOn) {
  auto flag = [](bool on) { return SignedFieldText(on ? 1 : 0); };
  auto filled = [](std::string text) {
    text.append(kFillColumns - text.size() % kFillColumns, ' ');
    return text;
  };
  const std::string stars = "'" + std::string(50, '*');
  const std::array<std::string, 15> lines = {
      stars,
      "'** Quorvane                      **",
      "'** VORN_7Q2C.scp file Version 1.0                 **",
      stars,
      "Commport = " + s.Commport,
      filled("Freq_Shift = " + flag(freqShiftOn) + " , ") + SavedBoxText(s.Freq_Shift[1]),
      filled("Width_Stretch = " + flag(periodStretchOn) + " , ") + SavedBoxText(s.Width_Stretch[1]),
      "Bottom_Depth = " + SavedBoxText(s.Bottom_Depth),
      "Fish_Echo = " + flag(fishEchoOn) + " , " + SavedBoxText(s.Fish_Echo[1]) + " , " +
          SavedBoxText(s.Fish_Echo[2]),
      "Fish_Depth = " + SavedBoxText(s.Fish_Depth),
      "Fish_Reply_Level = " + SavedBoxText(s.Fish_Reply_Level),
      "Bottom_Reply_Level = " + SavedBoxText(s.Bottom_Reply_Level),
      "Depth_Units = " + s.Depth_Units,
      "LastFileLoaded  = " + s.LastFileLoaded,
      "LastFileSaved  = " + s.LastFileSaved,
  };
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

std::string SavedBoxText(std::string_view text) {
  // Whatever follows the number (a comma or a quote that would move the fields after it,
  // another key's name, which the reader would take as that setting) would not read back
  // as it was saved.
  const std::string_view number = NumberText(text);
  if (number.empty()) return {};
  const std::string_view saved = text.substr(0, number.data() + number.size() - text.data());
  // Blanks that would end the file's line are never written into it.
  if (saved.find_first_of("\r\n") != std::string_view::npos) return std::string(number);
  return std::string(saved);
}

std::string ReadOnlyText(const std::string& name) {
  return std::filesystem::path(name).filename().string() + " is read-only: not saved";
}

std::string NotSavedOnQuitText(const std::string& name, SaveOutcome outcome) {
  const std::string file = std::filesystem::path(name).filename().string();
  return file + (outcome == SaveOutcome::kReadOnly ? " is read-only" : " could not be written") +
         ": the settings of this session are not saved.";
}

void TakeWindowSettings(PanelSettings& settings, PanelState& state, const PanelView& view) {
  state.freqShiftEnabled = view.IsChecked(kFreqShiftCheck);
  state.periodStretchEnabled = view.IsChecked(kPeriodStretchCheck);
  state.fishEchoEnabled = view.IsChecked(kFishEchoCheck);
  settings.Freq_Shift[1] = view.GetText(kFreqShiftBox);
  const int shift = FreqShiftInWindow(view);
  if (RoundToInt(ReadNumber(settings.Freq_Shift[1])) != shift) {
    settings.Freq_Shift[1] = PlainText(shift);
  }
  settings.Width_Stretch[1] = view.GetText(kPeriodStretchBox);
  settings.Fish_Echo[1] = view.GetText(kOnPulsesBox);
  settings.Fish_Echo[2] = view.GetText(kOffPulsesBox);
  settings.Fish_Depth = view.GetText(kFishDepthBox);
  settings.Fish_Reply_Level = view.GetText(kFishLevelBox);
  // The bottom depth and level boxes show what the unit last reported, or what the
  // operator set (which the event handling also keeps in the settings). Until a status
  // line has filled them in this run they hold only their creation text: the settings
  // then keep their own values (the file's, or the operator's last). Never empty.
  const bool reported = !state.bottomBoxesUnreported.load();
  const auto takeReported = [&](std::string& value, int box) {
    std::string text = view.GetText(box);
    if (reported && !SavedBoxText(text).empty()) value = std::move(text);
  };
  takeReported(settings.Bottom_Depth, kBottomDepthBox);
  takeReported(settings.Bottom_Reply_Level, kBottomLevelBox);
}

int FreqShiftInWindow(const PanelView& view) {
  const int typed = RoundToInt(ReadNumber(view.GetText(kFreqShiftBox)));
  const int track = view.TrackPos(kFreqShiftTrack);
  return track < 0 && typed == -track ? track : typed;
}

SaveOutcome SaveSettingsFile(PanelSettings& settings, PanelState& state, const PanelView& view,
                             const std::string& name) {
  settings.LastFileSaved = name;
  TakeWindowSettings(settings, state, view);
  return ReplaceFileWhole(SaveTarget(name),
                          SettingsFileText(settings, state.freqShiftEnabled,
                                           state.periodStretchEnabled, state.fishEchoEnabled));
}

void LoadStartupSettings(PanelSettings& settings, const std::string& startupFile) {
  LoadDefaults(settings);
  std::error_code ec;
  if (std::filesystem::exists(startupFile, ec)) LoadSettingsFile(settings, startupFile);
}

}  // namespace vorn::panel
