// The PNG writer, read back by a reader written here: the signature, every chunk's CRC,
// the zlib stream's header and Adler-32, the stored blocks inflated, and the pixels.
#include "base/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Bit by bit, as the PNG standard's sample code has it, so it shares no table with the
// writer.
uint32_t SlowCrc(const uint8_t* p, size_t n) {
  // Runs the CRC one bit at a time: `0u - (c & 1)` is all ones when the low bit is set and zero
  // otherwise, so the reflected polynomial is XORed in only for odd values; starting from all ones
  // and inverting at the end gives the standard CRC-32.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// `a` starts at 1 and sums the bytes, `b` sums each running `a`, both modulo 65521, and `b` goes
// in the high half; an empty input yields 1.
uint32_t SlowAdler(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// PNG stores chunk lengths, CRCs and the zlib trailer big-endian, most significant byte first.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct Decoded {
  int width = 0, height = 0, colourType = 0, bitDepth = 0;
  std::vector<std::string> chunkTypes;
  int storedBlocks = 0;
  std::vector<uint8_t> pixels;  // the rows without their filter bytes
};

// A reader of what the writer makes and nothing more: stored blocks and filter 0 only.
// Every fault fails the test and returns nothing.
std::optional<Decoded> Decode(const std::vector<uint8_t>& png) {
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) {
    ADD_FAILURE() << "no PNG signature";
    return std::nullopt;
  }
  Decoded d;
  std::vector<uint8_t> zlib;
  size_t at = 8;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes plus its
  // length. The bounds are tested by subtraction so that a huge length cannot wrap an addition
  // past the file's end.
  while (at < png.size()) {
    if (png.size() - at < 12) {
      ADD_FAILURE() << "a chunk cut short at " << at;
      return std::nullopt;
    }
    const uint32_t length = U32(&png[at]);
    if (png.size() - at - 12 < length) {
      ADD_FAILURE() << "a chunk longer than the file at " << at;
      return std::nullopt;
    }
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const uint8_t* data = &png[at + 8];
    // The CRC covers the type and the data but not the length field, hence the start at `at + 4`
    // and the `length + 4` bytes.
    EXPECT_EQ(U32(data + length), SlowCrc(&png[at + 4], length + 4)) << "CRC of " << type;
    d.chunkTypes.push_back(type);
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      d.width = static_cast<int>(U32(data));
      d.height = static_cast<int>(U32(data + 4));
      d.bitDepth = data[8];
      d.colourType = data[9];
      EXPECT_EQ(data[10] | data[11] | data[12], 0) << "compression, filter, interlace";
    } else if (type == "IDAT") {
      zlib.insert(zlib.end(), data, data + length);
    }
    at += 12 + length;
  }
  // The first byte's low nibble must be 8 (deflate), the two header bytes read as one big-endian
  // number must be a multiple of 31, and bit 0x20 of the second byte (a preset dictionary) must be
  // clear.
  if (zlib.size() < 6 || (zlib[0] & 0x0F) != 8 || (zlib[0] << 8 | zlib[1]) % 31 != 0 ||
      (zlib[1] & 0x20) != 0) {
    ADD_FAILURE() << "not a zlib stream of deflate without a dictionary";
    return std::nullopt;
  }
  std::vector<uint8_t> raw;
  size_t z = 2;
  // Each block's first byte holds BFINAL in bit 0 and the block type in bits 1 and 2, where 0
  // means stored. It is followed by LEN and NLEN, both little-endian, and then LEN raw bytes.
  for (bool final = false; !final;) {
    if (zlib.size() - z < 5) {
      ADD_FAILURE() << "a block header cut short";
      return std::nullopt;
    }
    final = (zlib[z] & 1) != 0;
    if ((zlib[z] >> 1 & 3) != 0) {
      ADD_FAILURE() << "a block that is not stored";
      return std::nullopt;
    }
    const unsigned len = zlib[z + 1] | zlib[z + 2] << 8;
    const unsigned nlen = zlib[z + 3] | zlib[z + 4] << 8;
    // NLEN must be the one's complement of LEN; for example, LEN 0x0001 pairs with NLEN 0xFFFE.
    EXPECT_EQ(len ^ 0xFFFFu, nlen) << "block " << d.storedBlocks;
    z += 5;
    if (zlib.size() - z < len) {
      ADD_FAILURE() << "a block longer than the stream";
      return std::nullopt;
    }
    raw.insert(raw.end(), zlib.begin() + z, zlib.begin() + z + len);
    z += len;
    ++d.storedBlocks;
  }
  // Exactly the four bytes of the Adler-32 must follow the final block, and that checksum is taken
  // over the inflated bytes.
  if (zlib.size() - z != 4) {
    ADD_FAILURE() << zlib.size() - z << " bytes after the last block, not the Adler-32";
    return std::nullopt;
  }
  EXPECT_EQ(U32(&zlib[z]), SlowAdler(raw));
  // Colour type 6 is RGBA at 4 bytes a pixel and anything else is read as RGB at 3. Each row
  // carries one filter byte in front.
  const size_t pixelBytes = d.colourType == 6 ? 4 : 3;
  const size_t rowBytes = d.width * pixelBytes;
  if (raw.size() != (rowBytes + 1) * d.height) {
    ADD_FAILURE() << raw.size() << " bytes of rows for " << d.width << " x " << d.height;
    return std::nullopt;
  }
  for (int y = 0; y < d.height; ++y) {
    const auto row = raw.begin() + y * (rowBytes + 1);
    EXPECT_EQ(*row, 0) << "filter of row " << y;
    d.pixels.insert(d.pixels.end(), row + 1, row + 1 + rowBytes);
  }
  return d;
}

// A linear congruential generator seeded per case, keeping bits 16 to 23 of each state, so the
// pixels repeat from run to run.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

TEST(PngWriter, ChecksumsOfKnownTexts) {
  const std::string iend = "IEND", wiki = "Wikipedia";
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  // The CRC of the type "IEND" alone, since that chunk has no data.
  EXPECT_EQ(Crc32(bytes(iend)), 0xAE426082u);  // every PNG's last four bytes
  EXPECT_EQ(Adler32(bytes(wiki)), 0x11E60398u);
  // Continued over two pieces as over one.
  EXPECT_EQ(Crc32(bytes("Wiki"), 0), Crc32(bytes("Wiki")));
  EXPECT_EQ(Crc32(bytes("pedia"), Crc32(bytes("Wiki"))), Crc32(bytes(wiki)));
  EXPECT_EQ(Adler32(bytes("pedia"), Adler32(bytes("Wiki"))), 0x11E60398u);
}

TEST(PngWriter, PicturesReadBackPixelForPixel) {
  struct Case {
    int width, height;
    PngColour colour;
    // With 65,535 bytes per stored block, 5461 × 4 + 1 = 21,845 bytes per row, and 3 rows make
    // exactly 65,535. The 600 × 320 RGB case has (1800 + 1) × 320 = 576,320 bytes, which takes 9
    // blocks.
    int blocks;  // stored blocks the rows need at 65,535 bytes a block
  };
  const Case cases[] = {
      {1, 1, PngColour::kRgb, 1},     {3, 2, PngColour::kRgba, 1},
      {5461, 3, PngColour::kRgba, 1},  // 3 rows of 1 + 21,844 bytes: one block, full
      {5461, 4, PngColour::kRgba, 2},  // one row more: a second block
      {600, 320, PngColour::kRgb, 9},  // a capture picture's size: 576,320 bytes of rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const size_t pixelBytes = c.colour == PngColour::kRgba ? 4 : 3;
    const std::vector<uint8_t> pixels = Pattern(c.width * c.height * pixelBytes, c.width);
    const auto decoded = Decode(EncodePng({c.width, c.height, c.colour, pixels}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
    EXPECT_EQ(decoded->bitDepth, 8);
    EXPECT_EQ(decoded->colourType, c.colour == PngColour::kRgba ? 6 : 2);
    EXPECT_EQ(decoded->storedBlocks, c.blocks);
    EXPECT_TRUE(decoded->pixels == pixels) << "pixels differ";
  }
}

TEST(PngWriter, NoPictureFromAnImpossibleSize) {
  // Six bytes are exactly one row of two RGB pixels, so only the last call is well formed. 1 << 20
  // by 1 << 20 is a size too large to encode.
  const std::vector<uint8_t> six(6, 0x80);
  EXPECT_TRUE(EncodePng({0, 1, PngColour::kRgb, six}).empty());
  EXPECT_TRUE(EncodePng({2, -1, PngColour::kRgb, six}).empty());
  EXPECT_TRUE(EncodePng({2, 2, PngColour::kRgb, six}).empty()) << "pixels for one row of two";
  EXPECT_TRUE(EncodePng({1 << 20, 1 << 20, PngColour::kRgb, six}).empty());
  EXPECT_FALSE(EncodePng({2, 1, PngColour::kRgb, six}).empty());
}

TEST(PngWriter, WritesTheFileOrSaysWhyNot) {
  // The process id in the name keeps concurrent runs from sharing a folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("png_writer_test." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> pixels = Pattern(4 * 3 * 3, 7);
  const PngImage image{4, 3, PngColour::kRgb, pixels};
  std::string why;
  const std::string path = (folder / "capture.png").string();
  ASSERT_TRUE(WritePngFile(path, image, why)) << why;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, EncodePng(image));

  // A path in a folder that does not exist must fail, and the reason must name that path.
  EXPECT_FALSE(WritePngFile((folder / "no-folder" / "capture.png").string(), image, why));
  EXPECT_NE(why.find("no-folder"), std::string::npos) << why;
  // An empty image is refused, and no file is left behind.
  EXPECT_FALSE(WritePngFile((folder / "empty.png").string(), {0, 0, PngColour::kRgb, {}}, why));
  EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorn
