#include "panel/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/number_text.h"

namespace vorn::panel {

namespace {

// Drops a "-" that rounding has left in front of nothing but zeros ("-0", "-0.0").
std::string WithoutNegativeZero(std::string text) {
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace

std::string PlainText(double value) {
  // Fifteen significant digits: every value a box or a settings file carries (depths in
  // tenths, levels to 0.001 mV) reads back as typed, and 0.1 steps never turn into
  // 0.30000000000000004.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return WithoutNegativeZero(buf);
}

std::string SignedFieldText(double value) {
  std::string text = PlainText(value);
  return text[0] == '-' ? text : " " + text;
}

std::string MaskedText(double value, std::string_view mask) {
  const size_t point = mask.find('.');
  const std::string_view intPart = mask.substr(0, point);
  const std::string_view fracPart =
      point == std::string_view::npos ? std::string_view{} : mask.substr(point + 1);
  const int intZeros = static_cast<int>(std::count(intPart.begin(), intPart.end(), '0'));
  const int fracMin = static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '0'));
  const int fracMax = static_cast<int>(fracPart.size());

  // printf rounds the exact binary value; an exact tie goes to the even digit.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", fracMax, value);
  std::string text = buf;
  if (fracMax > 0) {
    size_t end = text.size();
    const size_t dot = text.find('.');
    while (end > dot + 1 + fracMin && text[end - 1] == '0') --end;
    if (end == dot + 1) end = dot;  // no decimals left: no point either
    text.resize(end);
  }
  const bool negative = text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  const size_t intLen = std::min(digits.find('.'), digits.size());
  if (static_cast<int>(intLen) < intZeros) digits.insert(0, intZeros - intLen, '0');
  return WithoutNegativeZero(negative ? "-" + digits : digits);
}

int RoundLimited(double value, int lo, int hi) {
  if (std::isnan(value)) value = 0;
  return static_cast<int>(
      RoundHalfEven(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi))));
}

int RoundToInt(double value) {
  return RoundLimited(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

double LevelMillivolts(int levelStep) {
  return 50.0 / std::pow(10.0, 0.3 * (255 - levelStep) / 20.0);
}

int LevelStepFromMillivolts(double millivolts) {
  const double v = std::clamp(millivolts, kLevelMinMillivolts, kLevelMaxMillivolts);
  return RoundLimited(255.0 - (20.0 * std::log10(50.0 / v)) / 0.302252521, 0, 255);
}

int DepthTenthsFromUnits(double units) {
  return RoundLimited(10.0 * std::clamp(units, kMinDepthUnits, kMaxDepthUnits), kMinDepthTenths,
                      kMaxDepthTenths);
}

}  // namespace vorn::panel
