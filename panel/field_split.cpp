/*
 * Walks the text from its start field by field until it reaches field `index`, so each call
 * rescans everything before that field.
 */
#include "panel/field_split.h"

namespace vorn::panel {

std::string Field(std::string_view text, int index, Blanks blanks) {
  const bool tabsToo = blanks == Blanks::kTrimSpacesAndTabs;
  auto isBlank = [tabsToo](char c) { return c == ' ' || (tabsToo && c == '\t'); };
  size_t pos = 0;
  // Fields count from 1, so an index of 0 or less never matches; the walk then runs past the last
  // field and returns empty.
  for (int i = 1;; ++i) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    std::string field;
    size_t next;  // where the comma that ends this field is, or npos
    if (pos < text.size() && text[pos] == '"') {
      const size_t close = text.find('"', pos + 1);
      // An unclosed quote takes the rest of the text as the field, and no field follows it.
      field = text.substr(pos + 1, close == std::string_view::npos ? close : close - pos - 1);
      // For `a, "b,c" x, d`, field 2 is `b,c`; the ` x` is skipped up to the comma, and field 3 is
      // `d`.
      next = close == std::string_view::npos ? close : text.find(',', close + 1);
    } else {
      next = text.find(',', pos);
      field = text.substr(pos, next == std::string_view::npos ? next : next - pos);
      if (tabsToo) {
        while (!field.empty() && isBlank(field.back())) field.pop_back();
      }
    }
    if (i == index) return field;
    if (next == std::string_view::npos) return {};
    pos = next + 1;
  }
}

}  // namespace vorn::panel
