#pragma once
// Number texts written into the panel's boxes, and the unit conversions behind them.
// Every handler that writes a number into a box goes through these, so a box shows the
// same text for the same value wherever it is written from.
//
// Three text forms:
//   plain         the number with no leading space: "5", "-5", "12.5"
//   signed-field  as plain, with one leading space when the value is 0 or positive: " 5"
//   masked        "###.0", "0.###", "####.###", "###.#", "####": '#' a digit shown only
//                 when significant, '0' a digit always shown, '.' the decimal point; the
//                 value is rounded to the mask's last place.
//
// Masks at their edges: an integer part of 0 is always shown as "0" ("0.5" under
// "###.0", "0" under "####"), and a mask whose decimals all drop away shows no point
// ("50" under "0.###", not "50.").

#include <string>
#include <string_view>

namespace vorn::panel {

std::string PlainText(double value);
std::string SignedFieldText(double value);
std::string MaskedText(double value, std::string_view mask);

// Rounds half to even and limits to lo..hi. The value is limited before it is rounded,
// so any double (huge, or read from a careless file) gives a value in range.
int RoundLimited(double value, int lo, int hi);
// Rounded to the nearest integer, halves to even, kept inside the 32-bit range.
int RoundToInt(double value);

// Reply levels. A level step p (0..255, 255 the loudest) is shown in millivolts as
// 50 / 10^(0.3 (255 - p) / 20): 0.3 dB per step, 50 mV at the top. Typed millivolts go
// back with 0.302252521 dB per step, so the two directions are not exact inverses; the
// instrument's attenuator is stepped at the finer figure.
constexpr double kLevelMinMillivolts = 0.0069;
constexpr double kLevelMaxMillivolts = 50.1;
double LevelMillivolts(int levelStep);
// v is first limited to 0.0069..50.1; the step is limited to 0..255.
int LevelStepFromMillivolts(double millivolts);

// A depth in the depth unit (feet, fathoms or metres) is 0.5..500; it travels as tenths.
constexpr double kMinDepthUnits = 0.5;
constexpr double kMaxDepthUnits = 500.0;
constexpr int kMinDepthTenths = 5;
constexpr int kMaxDepthTenths = 5000;
static_assert(kMinDepthTenths == kMinDepthUnits * 10 && kMaxDepthTenths == kMaxDepthUnits * 10);
// A typed or stored depth in units, limited to kMinDepthUnits..kMaxDepthUnits and turned
// into tenths.
int DepthTenthsFromUnits(double units);

}  // namespace vorn::panel
