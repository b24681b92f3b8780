#include "base/png_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn {

namespace {

// The largest stored deflate block (its length is 16 bits).
constexpr size_t kStoredBlockBytes = 65535;
// A picture larger than this (1 GiB of filtered rows) is no capture picture.
constexpr uint64_t kMaxRawBytes = uint64_t{1} << 30;
constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2, kColourTypeRgba = 6;
constexpr uint8_t kFilterNone = 0;
// zlib header: deflate with a 32 KiB window, no dictionary, "fastest"; 0x7801 is a
// multiple of 31 as the header check asks.
constexpr uint8_t kZlibMethod = 0x78, kZlibFlags = 0x01;

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, Crc32(std::span(out).subspan(typeAt)));
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  const auto& table = CrcTable();
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler) {
  constexpr uint32_t kModulus = 65521;
  // 5552 bytes is the most that can be summed before the 32-bit sums could overflow.
  constexpr size_t kRun = 5552;
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kRun);
    for (uint8_t byte : bytes.first(n)) {
      a += byte;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
    bytes = bytes.subspan(n);
  }
  return b << 16 | a;
}

std::vector<uint8_t> EncodePng(const PngImage& image) {
  const int pixelBytes = image.colour == PngColour::kRgba ? 4 : 3;
  if (image.width <= 0 || image.height <= 0) return {};
  const uint64_t rowBytes = uint64_t(image.width) * pixelBytes;
  const uint64_t rawBytes = (rowBytes + 1) * uint64_t(image.height);
  if (rawBytes > kMaxRawBytes || image.pixels.size() < rowBytes * uint64_t(image.height)) return {};

  // The filtered rows: each row's filter byte (none), then its pixels as they are.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(rawBytes));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(kFilterNone);
    const auto row = image.pixels.subspan(static_cast<size_t>(rowBytes * y), rowBytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }

  // zlib header, stored blocks (BFINAL on the last, BTYPE 00, LEN and its complement,
  // both little-endian), Adler-32 of the raw bytes (big-endian).
  std::vector<uint8_t> zlib{kZlibMethod, kZlibFlags};
  zlib.reserve(raw.size() + raw.size() / kStoredBlockBytes * 5 + 16);
  for (size_t at = 0; at < raw.size(); at += kStoredBlockBytes) {
    const size_t n = std::min(kStoredBlockBytes, raw.size() - at);
    const bool last = at + n == raw.size();
    const auto len = static_cast<uint16_t>(n);
    const auto nlen = static_cast<uint16_t>(~len);
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<uint8_t>(len));
    zlib.push_back(static_cast<uint8_t>(len >> 8));
    zlib.push_back(static_cast<uint8_t>(nlen));
    zlib.push_back(static_cast<uint8_t>(nlen >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  PutU32(zlib, Adler32(raw));

  std::vector<uint8_t> png(kSignature.begin(), kSignature.end());
  std::vector<uint8_t> header;
  PutU32(header, static_cast<uint32_t>(image.width));
  PutU32(header, static_cast<uint32_t>(image.height));
  // Bit depth, colour type, compression (deflate), filter method (adaptive), no interlace.
  header.insert(
      header.end(),
      {kBitDepth, image.colour == PngColour::kRgba ? kColourTypeRgba : kColourTypeRgb, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

bool WritePngFile(const std::string& path, const PngImage& image, std::string& why) {
  const std::vector<uint8_t> png = EncodePng(image);
  if (png.empty()) {
    why = "no picture to write";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    why = path + ": " + std::strerror(written ? errno : writeError);
    return false;
  }
  return true;
}

}  // namespace vorn
