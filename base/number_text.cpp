#include "base/number_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn {

namespace {

// Where the number at the start of `text` lies, after its leading blanks: [start, end),
// empty when the text does not start with a number.
void ScanNumber(std::string_view text, size_t& start, size_t& end) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  start = end = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return;
  // An exponent counts only when digits follow it ("5e" reads as 5).
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  end = i;
}

}  // namespace

double ReadNumber(std::string_view text) {
  size_t start = 0;
  size_t end = 0;
  ScanNumber(text, start, end);
  if (end == start) return 0.0;
  const std::string number(text.substr(start, end - start));
  const double value = std::strtod(number.c_str(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

std::string_view NumberText(std::string_view text) {
  size_t start = 0;
  size_t end = 0;
  ScanNumber(text, start, end);
  return text.substr(start, end - start);
}

int64_t RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even.
  return static_cast<int64_t>(std::nearbyint(value));
}

}  // namespace vorn
