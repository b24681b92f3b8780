// The number texts every box is written with, and the level and depth conversions.

#include "panel/number_format.h"

#include <gtest/gtest.h>

#include "panel/field_split.h"

namespace vorn::panel {
namespace {

TEST(NumberFormat, MasksPlainAndSignedFieldTexts) {
  struct Case {
    double value;
    const char* mask;  // nullptr: plain and signed-field
    const char* text;
    const char* signedField;
  };
  const Case cases[] = {
      // Depths under "###.0": one decimal always, 0 before the point for values below 1.
      {30.0, "###.0", "30.0", nullptr},
      {500.0, "###.0", "500.0", nullptr},
      {0.5, "###.0", "0.5", nullptr},
      {12.25, "###.0", "12.2", nullptr},  // exact tie: to the even digit
      {12.35, "###.0", "12.3", nullptr},  // 12.35 is 12.3499... in binary
      // Levels under "0.###": decimals only when significant, no lone point.
      {50.0, "0.###", "50", nullptr},
      {0.00748, "0.###", "0.007", nullptr},
      {25.0, "0.###", "25", nullptr},
      {1.2345, "0.###", "1.234", nullptr},
      {0.0004, "0.###", "0", nullptr},
      // Cycle width and frequency.
      {82.5, "####.###", "82.5", nullptr},
      {82.50049, "####.###", "82.5", nullptr},
      {12.1212, "###.#", "12.1", nullptr},
      {17.0, "###.#", "17", nullptr},
      // Graph labels: integers, more digits than '#' still shown.
      {12.12, "####", "12", nullptr},
      {17.39, "####", "17", nullptr},
      {12345.0, "####", "12345", nullptr},
      {0.0, "####", "0", nullptr},
      {-7.0, "###.0", "-7.0", nullptr},
      {-0.01, "###.0", "0.0", nullptr},  // no "-0.0"
      // Plain and signed-field.
      {5.0, nullptr, "5", " 5"},
      {-5.0, nullptr, "-5", "-5"},
      {0.0, nullptr, "0", " 0"},
      {12.5, nullptr, "12.5", " 12.5"},
      {15.0, nullptr, "15", " 15"},
      {0.1 + 0.2, nullptr, "0.3", " 0.3"},
      {-0.0, nullptr, "0", " 0"},
  };
  for (const Case& c : cases) {
    if (c.mask != nullptr) {
      EXPECT_EQ(MaskedText(c.value, c.mask), c.text) << c.value << " " << c.mask;
    } else {
      EXPECT_EQ(PlainText(c.value), c.text) << c.value;
      EXPECT_EQ(SignedFieldText(c.value), c.signedField) << c.value;
    }
  }
}

TEST(NumberFormat, LevelConversionsInBothDirections) {
  EXPECT_EQ(MaskedText(LevelMillivolts(255), "0.###"), "50");
  EXPECT_EQ(MaskedText(LevelMillivolts(0), "0.###"), "0.007");
  // 20 log10(2) = 6.0206 dB over 0.302252521 dB per step is 19.92 steps.
  EXPECT_EQ(LevelStepFromMillivolts(25), 235);
  EXPECT_EQ(LevelStepFromMillivolts(50), 255);
  EXPECT_EQ(LevelStepFromMillivolts(60), 255);  // limited to 50.1 mV, then to 255
  EXPECT_EQ(LevelStepFromMillivolts(0), 0);     // limited to 0.0069 mV
  EXPECT_EQ(LevelStepFromMillivolts(-3), 0);
}

TEST(NumberFormat, RoundingAndDepthLimits) {
  EXPECT_EQ(RoundLimited(2.5, 0, 10), 2);
  EXPECT_EQ(RoundLimited(3.5, 0, 10), 4);
  EXPECT_EQ(RoundLimited(-2.5, -10, 10), -2);
  EXPECT_EQ(RoundLimited(1e300, -20, 20), 20);
  EXPECT_EQ(RoundToInt(-1e300), std::numeric_limits<int>::min());
  EXPECT_EQ(DepthTenthsFromUnits(600), 5000);
  EXPECT_EQ(DepthTenthsFromUnits(0.26), 5);
  EXPECT_EQ(DepthTenthsFromUnits(0), 5);
  EXPECT_EQ(DepthTenthsFromUnits(15.05), 150);  // the product is 150.5: to the even 150
  EXPECT_EQ(DepthTenthsFromUnits(30), 300);
}

TEST(FieldSplit, QuotesBlanksAndMissingFields) {
  struct Case {
    const char* text;
    int index;
    Blanks blanks;
    const char* field;
  };
  const auto reply = Blanks::kSkipLeadingSpaces;
  const auto file = Blanks::kTrimSpacesAndTabs;
  const Case cases[] = {
      {"12.345,100, 500", 3, reply, "500"},
      {"a ,b", 1, reply, "a "},  // replies keep trailing spaces as received
      {"a ,b", 1, file, "a"},
      {" \t7 , x", 1, file, "7"},
      {"\"1,5\" junk, 2", 1, file, "1,5"},
      {"\"1,5\" junk, 2", 2, file, "2"},
      {"\"open", 1, file, "open"},
      {"1", 2, file, ""},
      {"", 1, reply, ""},
      {"1,,3", 2, reply, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Field(c.text, c.index, c.blanks), c.field) << c.text << " #" << c.index;
  }
}

}  // namespace
}  // namespace vorn::panel
