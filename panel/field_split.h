#pragma once
// Comma-separated fields, as the instrument writes its status line and capture read-out
// and as the settings files hold their values.
//
// For each field: leading blanks are skipped; a field that then starts with a double
// quote runs to the next double quote (the quotes are dropped, commas inside stay, and
// the rest up to the following comma is ignored); any other field runs to the next
// comma. A field that is not there is the empty text.

#include <string>
#include <string_view>

namespace vorn::panel {

enum class Blanks {
  // Instrument replies: spaces before a field are skipped, the rest is kept as received.
  kSkipLeadingSpaces,
  // Settings values: spaces and tabs are skipped before a field and removed after it.
  kTrimSpacesAndTabs,
};

// Field `index` (1-based) of `text`.
std::string Field(std::string_view text, int index, Blanks blanks);

}  // namespace vorn::panel
