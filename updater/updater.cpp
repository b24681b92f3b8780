#include "updater/updater.h"

#include <algorithm>

namespace vorn::updater {

ConfigBlock FreshConfigBlock() {
  ConfigBlock block{};
  for (int g = 0; g < kConfigGroups; ++g) {
    std::copy(kConfigGroupUnset.begin(), kConfigGroupUnset.end(),
              block.begin() + g * kConfigGroupBytes);
  }
  return block;
}

const char* ModelName(UnitType unitType) {
  switch (unitType) {
    case kUnitVorn7q1:
      return "VORN7Q_1";
    case kUnitVorn7q2:
      return "VORN7Q_2";
    case kUnitVorn7q2C:
      return "VORN7Q_2C";
    default:
      return "unknown model";
  }
}

std::string Hex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(digits, '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

Flow EndWithMessage(UpdateRun& u, const std::string& text, const std::string& title) {
  u.ending = title;
  u.view.MessageBox(text + "\r\n" + kPressOkToClose, title, Buttons::Ok);
  u.view.EndProgram(0);
  return Flow::Ended;
}

}  // namespace vorn::updater
