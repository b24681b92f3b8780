#include "sim/hex_writer.h"

#include <algorithm>
#include <cstdio>

namespace vorn::sim {
namespace {

std::string Record(int type, uint32_t offset, const uint8_t* data, size_t n) {
  char buf[16];
  unsigned sum = static_cast<unsigned>(n + ((offset >> 8) & 0xFF) + (offset & 0xFF) + type);
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(n), offset & 0xFFFF,
                static_cast<unsigned>(type));
  std::string line = buf;
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", data[i]);
    line += buf;
    sum += data[i];
  }
  std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + buf;
}

}  // namespace

std::string HexRecord(int type, uint32_t offset, const std::vector<int>& data) {
  std::vector<uint8_t> bytes;
  for (int b : data) bytes.push_back(static_cast<uint8_t>(b));
  return Record(type, offset, bytes.data(), bytes.size());
}

std::string UpperRecord(uint32_t upperAddress) {
  const uint8_t data[2] = {static_cast<uint8_t>(upperAddress >> 8),
                           static_cast<uint8_t>(upperAddress)};
  return Record(4, 0, data, 2);
}

std::string HexData(uint32_t from, const std::vector<uint8_t>& bytes, uint32_t& upper,
                    std::string_view lineEnd) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const uint32_t address = from + static_cast<uint32_t>(at);
    if (address >> 16 != upper) {
      upper = address >> 16;
      text += UpperRecord(upper);
      text += lineEnd;
    }
    text += Record(0, address, bytes.data() + at, std::min<size_t>(16, bytes.size() - at));
    text += lineEnd;
  }
  return text;
}

std::string HexFile(const std::vector<uint8_t>& image, std::string_view lineEnd) {
  uint32_t upper = 0;
  std::string text = UpperRecord(0);
  text += lineEnd;
  text += HexData(0, image, upper, lineEnd);
  text += ":00000001FF";
  text += lineEnd;
  return text;
}

std::string PracticeFirmware(Model model) {
  // File addresses: the configuration region's upper address, the first page after the
  // boot loader, and one page (512 words of 4 file bytes).
  constexpr uint32_t kConfigUpper = 0x01F0;
  constexpr uint32_t kApplication = 0x1800;
  constexpr uint32_t kPage = 0x800;
  std::vector<uint8_t> image(kApplication + 2 * kPage, 0);
  const auto setWord = [&image](uint32_t fileAddress, uint32_t word) {
    image[fileAddress] = static_cast<uint8_t>(word);
    image[fileAddress + 1] = static_cast<uint8_t>(word >> 8);
    image[fileAddress + 2] = static_cast<uint8_t>(word >> 16);
  };
  // Page 0: GOTO 0x000C00 (two words: the opcode 0x04 with the low address bits, then the
  // upper ones), to the application after the boot loader. The updater keeps the unit's
  // own first word in its place.
  setWord(0, 0x040000 | (kApplication / 2));
  setWord(4, 0x000000);
  // The application: its words number themselves, the model's number in the upper byte.
  const uint32_t modelNumber = model == Model::One ? 1 : model == Model::Two ? 2 : 3;
  for (uint32_t a = kApplication; a < image.size(); a += 4) {
    setWord(a, modelNumber << 16 | (a / 2 & 0xFFFF));
  }
  uint32_t upper = 0;
  std::string text = UpperRecord(0) + "\r\n";
  // Only page 0's two words and the application: the boot loader's pages stay out.
  text += HexData(0, std::vector<uint8_t>(image.begin(), image.begin() + 8), upper);
  text +=
      HexData(kApplication, std::vector<uint8_t>(image.begin() + kApplication, image.end()), upper);
  text += UpperRecord(kConfigUpper) + "\r\n";
  text += HexRecord(0, 0x000C, {0xE7, 0x00, 0x00, 0x00}) + "\r\n";
  text += ":00000001FF\r\n";
  return text;
}

}  // namespace vorn::sim
