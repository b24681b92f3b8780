// The status-line shape test and the comma-field split against arbitrary lines, each
// compared with a plain reference written from the rules in field_split.h and
// command_set.h; the fields then go through the status-line handling into the boxes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "panel/field_split.h"
#include "panel/panel_state.h"
#include "panel/status_line.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/panel/recording_view.h"

namespace {

using namespace vorn::panel;
using vorn::fuzz::Require;

// Field `index` of `text`, one character at a time.
std::string ReferenceField(std::string_view text, int index, Blanks blanks) {
  const bool tabsToo = blanks == Blanks::kTrimSpacesAndTabs;
  auto blank = [tabsToo](char c) { return c == ' ' || (tabsToo && c == '\t'); };
  size_t pos = 0;
  for (int i = 1; i <= index; ++i) {
    if (i > 1) {
      // Past the comma that ended the previous field; none left: the field is not there.
      while (pos < text.size() && text[pos] != ',') ++pos;
      if (pos == text.size()) return {};
      ++pos;
    }
    while (pos < text.size() && blank(text[pos])) ++pos;
    std::string field;
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size() && text[pos] != '"') field += text[pos++];
      if (pos < text.size()) ++pos;  // the closing quote
    } else {
      size_t end = pos;
      while (end < text.size() && text[end] != ',') field += text[end++];
      if (tabsToo) {
        while (!field.empty() && blank(field.back())) field.pop_back();
      }
    }
    if (i == index) return field;
  }
  return {};
}

// Longer than 5 characters, the first comma at character 5 to 9 (from 1).
bool ReferenceShape(std::string_view line) {
  const size_t comma = line.find(',');
  return line.size() > 5 && comma != std::string_view::npos && comma + 1 >= 5 && comma + 1 <= 9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line in a buffer of its own exact size: a read past its end is a report.
  const auto bytes = std::make_unique<char[]>(size);
  std::copy(data, data + size, bytes.get());
  const std::string_view line(bytes.get(), size);

  for (Blanks blanks : {Blanks::kSkipLeadingSpaces, Blanks::kTrimSpacesAndTabs}) {
    for (int index = 1; index <= 10; ++index) {
      Require(Field(line, index, blanks) == ReferenceField(line, index, blanks),
              "Field splits as the reference does");
    }
  }

  const auto fields = ParseStatusLine(line);
  Require(fields.has_value() == ReferenceShape(line), "the shape test as the reference");
  if (!fields) return 0;
  for (int i = 0; i < 8; ++i) {
    std::string expected = ReferenceField(line, i + 1, Blanks::kSkipLeadingSpaces);
    if (i == 7 && expected.size() > 5) expected.resize(5);
    Require(fields->field[i] == expected, "status fields as the reference splits them");
  }

  PanelState state;
  state.bottomEchoRefresh = 1;
  vorn::panel::testing::RecordingView view;
  HandleStatusLine(line, state, view);
  Require(view.RunPosted() == 1, "one accepted line, one update of the boxes");
  Require(state.bottomEchoRefresh == 0, "the bottom echo refresh counted down");
  return 0;
}
