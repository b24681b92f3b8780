/*
 * Reads the leading decimal number of a text, ignoring anything that follows it, and rounds
 * doubles to integers.
 */
#include "serial/number_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn {

double ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // A sign or point with no digits, as in "-." or "abc", reads as 0.
  if (digits == 0) return 0.0;
  // An exponent counts only when digits follow it ("5e" reads as 5).
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  // Only the scanned prefix reaches strtod, so "12abc" gives 12 and "0x10" gives 0, not hex.
  const std::string number(text.substr(start, i - start));
  const double value = std::strtod(number.c_str(), nullptr);
  // Overflow to infinity, as with "1e999", gives 0.
  return std::isfinite(value) ? value : 0.0;
}

int64_t RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even.
  return static_cast<int64_t>(std::nearbyint(value));
}

}  // namespace vorn
