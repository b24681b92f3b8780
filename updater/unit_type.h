#pragma once
// The models of the test set, as the updater detects them.

#include <cstdint>

namespace vorn::updater {

enum class UnitType : int16_t { Unknown = 0, Vorn7q1 = 1, Vorn7q2 = 2, Vorn7q2C = 3 };
constexpr UnitType kUnitUnknown = UnitType::Unknown;
constexpr UnitType kUnitVorn7q1 = UnitType::Vorn7q1;
constexpr UnitType kUnitVorn7q2 = UnitType::Vorn7q2;
constexpr UnitType kUnitVorn7q2C = UnitType::Vorn7q2C;
// "VORN7Q_1", "VORN7Q_2", "VORN7Q_2C"; "unknown model" for kUnitUnknown.
const char* ModelName(UnitType unitType);

}  // namespace vorn::updater
