#pragma once
#include <cstdint>
#include <string_view>

namespace vorn {

// The number-reading rule used for replies, box texts and file values: skip blanks,
// tabs, CR and LF, then read an optional sign, digits, an optional fraction and an
// optional exponent. Text that does not start with a number reads as 0.
double ReadNumber(std::string_view text);
// The number ReadNumber reads, as it stands in the text (without the blanks before it);
// "" when the text does not start with a number.
std::string_view NumberText(std::string_view text);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);

}  // namespace vorn
