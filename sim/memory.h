#pragma once
// The unit processor's program memory and configuration groups, as the boot loader sees
// them, and their file form for --memory.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "sim/options.h"

namespace vorn::sim {

constexpr uint32_t kErasedWord = 0xFFFFFF;
constexpr uint32_t kWordMask = 0xFFFFFF;
constexpr int kConfigGroups = 8;
constexpr int kConfigBytes = 3 * kConfigGroups;

class ProgramMemory {
 public:
  // Erased words everywhere, no configuration written.
  ProgramMemory();

  // The content a unit of this model leaves the factory with: the reset vector at
  // program address 0 and, for models 1 and 2, the model signature in the page at 0x400.
  void LoadFactory(Model model);

  uint32_t Word(uint32_t programAddress) const;
  void SetWord(uint32_t programAddress, uint32_t word);
  const std::array<uint8_t, kConfigBytes>& Config() const { return config_; }
  void SetConfigGroup(int group, const uint8_t bytes[3]);

  // File form: comment lines start with '#'; "@AAAAAA W W ..." gives 24-bit words (six
  // hex digits each) at consecutive even program addresses from AAAAAA; "config" gives
  // the eight groups, six hex digits each, bytes in the order they were received.
  // Erased words are left out. False with a reason when the text is malformed.
  bool FromText(const std::string& text, std::string& error);
  std::string ToText() const;

 private:
  std::map<uint32_t, uint32_t> words_;  // only words that are not erased
  std::array<uint8_t, kConfigBytes> config_;
};

// The model signatures are read back as reply bytes 2, 18 and 41 of the page at 0x400,
// whose words go out upper byte first: byte 2 is the middle byte of word 0, byte 18 the
// low byte of word 5 and byte 41 the middle byte of word 13.
constexpr uint32_t kSignaturePage = 0x400;

}  // namespace vorn::sim
