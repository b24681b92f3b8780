#pragma once
// A PNG writer of our own, for the Windows face's capture picture (Qt writes its own on
// Linux). 8-bit RGB or RGBA, one image, no interlace. The image data is a zlib stream of
// stored (uncompressed) deflate blocks: a capture picture of 600 x 300 pixels is about
// 540 KB that way, written once per save, and no compressor has to be carried or trusted.
//
//   std::vector<uint8_t> rgb(width * height * 3);   // rows top to bottom, no padding
//   ... fill ...
//   WritePngFile(path, {width, height, PngColour::kRgb, rgb}, why);

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorn {

enum class PngColour { kRgb, kRgba };

struct PngImage {
  int width = 0;
  int height = 0;
  PngColour colour = PngColour::kRgb;
  // height rows of width pixels, 3 (RGB) or 4 (RGBA) bytes each, top row first.
  std::span<const uint8_t> pixels;
};

// The bytes of a PNG file; empty when the size is not positive, is too large for one
// file, or the pixels are fewer than the size needs.
std::vector<uint8_t> EncodePng(const PngImage& image);

// EncodePng into a file at `path` (created or truncated); false with `why` when the image
// is not valid or the file cannot be written whole.
bool WritePngFile(const std::string& path, const PngImage& image, std::string& why);

// The checksums PNG uses: CRC-32 of the chunks (ISO 3309, polynomial 0xEDB88320) and the
// Adler-32 of the zlib stream (RFC 1950).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

}  // namespace vorn
