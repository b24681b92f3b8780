// The HEX reader against arbitrary text. Besides the sanitizers' checks: the image keeps
// its size, every byte a file puts into it lies below endAddress (so programming writes
// it), and a file that reaches past the image is refused by every processor's limit.

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "updater/hex_reader.h"
#include "updater/processor.h"

using namespace vorn::updater;
using vorn::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const HexImage image = ReadHexImage(in);
  const Firmware& f = image.firmware;
  Require(f.firmwareImage.size() == kFirmwareImageBytes, "the image keeps its size");
  if (image.fault) return 0;

  for (uint32_t a = f.endAddress; a < kFirmwareImageBytes; ++a) {
    Require(f.firmwareImage[a] == kErasedByte, "no data at or past endAddress");
  }
  if (f.endAddress > kFirmwareImageBytes) {
    for (const ProcessorRow& row : ProcessorTable()) {
      Require(row.lastAddress < f.endAddress, "a file past the image is refused");
    }
  }
  return 0;
}
