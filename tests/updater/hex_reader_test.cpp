// The Intel HEX reader: pure tables of file texts.
#include "updater/hex_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

using ::testing::ElementsAre;

std::string Record(int type, uint32_t offset, const std::vector<int>& data) {
  return HexRecord(type, offset, data);
}
std::string Upper(uint32_t upper) { return UpperRecord(upper); }

HexImage Read(const std::string& text) {
  std::istringstream in(text);
  return ReadHexImage(in);
}

// One file covers each record rule: comment and blank-free text lines, plain data, extended
// addresses, unmapped regions, start-address types, empty records, and where reading stops.
TEST(ReadHexImage, RecordRules) {
  const std::vector<int> sixteen{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const HexImage img =
      Read("; a comment line is skipped\r\n" + Record(0, 0x0000, sixteen) + "\r\n" +  // 0..15
           Record(0, 0x0100, {0xA1, 0xA2, 0xA3}) + "\r\n" +            // exactly three bytes
           ":020000040001F9\r\n" +                                     // UpperAddress 1
           Record(0, 0x0010, {0xB1, 0xB2}) + "\r\n" +                  // at 0x10010
           Upper(5) + "\n" + Record(0, 0x0000, {0xEE}) + "\n" +        // no memory there: skipped
           Record(3, 0x0000, {0, 0, 2, 0}) + "\n" +                    // start addresses: skipped
           Record(5, 0x0000, {0, 0, 2, 0}) + "\n" +                    //
           Upper(0) + "\n" + Record(0, 0x0040, {0xC1, 0xC2}) + "\n" +  // lower: EndAddress stays
           Record(0, 0xFFF0, {}) + "\n" +                              // no data: moves nothing
           ":00000001ff\n" +                                           // not the end record
           Record(0, 0x0020, {0xD1}) + "\n" +                          // still read
           ":00000001FF\r\n" + Record(0, 0x0030, {0xF1}) + "\n" + ":zz not read\n");
  // gtest evaluates the streamed message only when the assertion fails, so `fault->reason` is
  // dereferenced only when a fault is present.
  ASSERT_FALSE(img.fault) << img.fault->reason;
  const auto& m = img.firmware.firmwareImage;
  ASSERT_EQ(m.size(), kFirmwareImageBytes);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i);
  EXPECT_EQ(m[0x100], 0xA1);
  EXPECT_EQ(m[0x102], 0xA3);
  // The record at 0x100 carried three bytes, so the byte after them keeps the 0xFF that every
  // unwritten image byte holds.
  EXPECT_EQ(m[0x103], 0xFF);
  EXPECT_EQ(m[0x10010], 0xB1);
  EXPECT_EQ(m[0x10011], 0xB2);
  EXPECT_EQ(m[0x40], 0xC1);
  EXPECT_EQ(m[0x20], 0xD1);
  // The lower-case `:00000001ff` did not end reading, but the upper-case end record did, so the
  // record at 0x30 that follows it is never applied.
  EXPECT_EQ(m[0x30], 0xFF);
  EXPECT_EQ(m[0x2ABFE], 0xFF);
  // The record at 0x10010 carried two bytes, so the end is 0x10012. The later records at 0x40 and
  // 0x20 are lower and leave it alone, the empty record at 0xFFF0 adds nothing, and the data under
  // Upper(5) was dropped.
  EXPECT_EQ(img.firmware.endAddress, 0x10012u);  // the highest data record decides
  // No record reached the configuration region, so the block stays as a fresh one.
  EXPECT_EQ(img.firmware.configBlock, FreshConfigBlock());
  // Status lines come only from configuration records, and this file has none.
  EXPECT_TRUE(img.statusLines.empty());
}

// Each text puts the same two bytes at 0x10 amid a byte-order mark, blanks, tabs, stray lines or a
// missing final line feed.
TEST(ReadHexImage, WhatEditorsAndOtherToolsAddIsTolerated) {
  const std::string data = Record(0, 0x0010, {0xA1, 0xA2});
  const std::vector<std::string> texts = {
      "\xEF\xBB\xBF" + data + "\r\n:00000001FF\r\n",             // byte-order mark
      " " + data + "\n\t:00000001FF \n",                         // blanks and tabs around
      data + " \t\r\n\r\n\n   \n" + ":00000001FF",               // blank lines, no last LF
      "\xEF\xBB\xBF\n" + data + "\n:00000001FF\n",               // mark on a line of its own
      "Hex file made by hand\n" + data + "\n:00000001FF\t\r\n",  // text lines skipped
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const HexImage img = Read(text);
    ASSERT_FALSE(img.fault) << img.fault->line << " " << img.fault->reason;
    EXPECT_EQ(img.firmware.firmwareImage[0x10], 0xA1);
    EXPECT_EQ(img.firmware.firmwareImage[0x11], 0xA2);
    // Two bytes starting at 0x10 give an end address of 0x10 + 2 = 0x12.
    EXPECT_EQ(img.firmware.endAddress, 0x12u);
  }
}

// Under Upper(0x01F0), a record's offset divided by four picks a three-byte group. Each group
// keeps the word's bytes in the order b2 b0 b1 and drops the fourth byte. For example, 0F 00 00 00
// at 0x14 becomes group 5 = 00 0F 00.
TEST(ReadHexImage, ConfigurationWordsGoToTheGroupOfTheirOwnOffset) {
  const HexImage img = Read(Record(0, 0, {0x5A}) + "\n" + Upper(0x01F0) + "\n" +
                            ":040014000F000000D9\n" +                             // group 5
                            Record(0, 0x0000, {0x11, 0x22, 0x33, 0x44}) + "\n" +  // group 0
                            // Three words in one record: groups 1, 2 and 3.
                            Record(0, 0x0004, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}) + "\n" +
                            // The last group, its unused fourth byte left out.
                            Record(0, 0x001C, {0xA1, 0xA2, 0xA3}) + "\n" + Record(0, 0x0008, {}) +
                            "\n" +  // carries no word
                            ":00000001FF\n");
  ASSERT_FALSE(img.fault) << img.fault->reason;
  const ConfigBlock& c = img.firmware.configBlock;
  // The groups that no record touches keep the fresh block's 0x01 0xCD 0xCD.
  EXPECT_THAT(std::vector<int>(c.begin(), c.end()),
              ElementsAre(0x33, 0x11, 0x22,                             // b2 b0 b1
                          3, 1, 2, 6, 4, 5, 9, 7, 8, 0x01, 0xCD, 0xCD,  // group 4 untouched
                          0x00, 0x0F, 0x00,                             // group 5
                          0x01, 0xCD, 0xCD, 0xA3, 0xA1, 0xA2));
  EXPECT_THAT(img.statusLines,
              ElementsAre("Processing Configuration : 0014", "Processing Configuration : 000C"));
  // Only the first record, one byte at 0, counts as program data. That gives an end address of 0 +
  // 1.
  EXPECT_EQ(img.firmware.endAddress, 1u);  // configuration is not program data
}

// The good record's checksum is F2. 0x72 is F2 with its top bit flipped, and F3 is F2 with its
// lowest bit flipped. A line of `:` plus 599 zeros is 600 characters.
TEST(ReadHexImage, RefusedFilesNameTheLineAndTheReason) {
  const std::string good = Record(0, 0, {1, 2, 3, 4});  // :0400000001020304F2
  struct Case {
    std::string line;  // the third line of the file, between two good records
    HexRefusal refusal;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {":04000000010203040B", HexRefusal::Corrupt, "checksum does not match"},
      // A sum off by only its top bit, or only its lowest: all eight bits count.
      {":040000000102030472", HexRefusal::Corrupt, "checksum does not match"},
      {":0400000001020304F3", HexRefusal::Corrupt, "checksum does not match"},
      {":0400000001020304A", HexRefusal::Corrupt, "length does not match the byte count"},
      {":04000000010203", HexRefusal::Corrupt, "length does not match the byte count"},
      {":0500000001020304F5", HexRefusal::Corrupt, "length does not match the byte count"},
      {":04000000010G03040A", HexRefusal::Corrupt, "not a hexadecimal digit"},
      {":", HexRefusal::Corrupt, "length does not match the byte count"},
      {"  :04000000010203040B", HexRefusal::Corrupt, "checksum does not match"},
      {":" + std::string(599, '0'), HexRefusal::Corrupt, "longer than 521 characters"},
      {Record(6, 0, {}), HexRefusal::Corrupt, "unknown record type"},
      {Record(0xFF, 0, {1}), HexRefusal::Corrupt, "unknown record type"},
      {Record(4, 0, {0, 1, 0}), HexRefusal::Corrupt,
       "extended address record without 2 data bytes"},
      {Record(4, 0, {}), HexRefusal::Corrupt, "extended address record without 2 data bytes"},
      {Record(2, 0, {0x10, 0x00}), HexRefusal::SegmentAddresses, ""},
      {Record(2, 0, {0x00, 0x00}), HexRefusal::SegmentAddresses, ""},
      {Upper(2) + "\n" + Record(0, 0xABFF, {1}), HexRefusal::BeyondMemory, ""},
      {Upper(2) + "\n" + Record(0, 0xABFD, {1, 2, 3}), HexRefusal::BeyondMemory, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const HexImage img =
        Read("header\n" + good + "\r\n" + c.line + "\r\n" + good + "  \r\n:00000001FF\n");
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->refusal, c.refusal);
    // The record itself is the last line of a case.
    EXPECT_EQ(img.fault->line,
              3 + static_cast<int>(std::count(c.line.begin(), c.line.end(), '\n')));
    EXPECT_EQ(img.fault->reason, c.reason);
  }
  // Trailing blanks and CR aside, lower-case digits are good hexadecimal; the longest
  // record is 521 characters.
  std::vector<int> full(255, 0xA5);
  // A record of 255 data bytes is 1 + 2 + 4 + 2 + 510 + 2 = 521 characters.
  const std::string longest = Record(0, 0x1000, full);
  ASSERT_EQ(longest.size(), kMaxRecordChars);
  // For the lower-case record, 04 + AA + BB + CC + DD sums to 0x312. Its low byte is 0x12, and the
  // two's complement of that is 0xEE.
  const HexImage fine = Read(good + " \t\r\n:04000000aabbccddee\n" + longest + "\n:00000001FF\n");
  EXPECT_FALSE(fine.fault.has_value()) << fine.fault->line << " " << fine.fault->reason;
  // 255 bytes from 0x1000 end at 0x10FF, which is above the good record's end of 4.
  EXPECT_EQ(fine.firmware.endAddress, 0x10FFu);
  // The last image byte is still inside.
  EXPECT_FALSE(Read(Upper(2) + "\n" + Record(0, 0xABFE, {1}) + "\n:00000001FF\n").fault);
}

TEST(ReadHexImage, ConfigurationWordsThatCannotBePlacedAreCorrupt) {
  struct Case {
    uint32_t offset;
    std::vector<int> data;
  };
  // The cases are a misaligned offset, a ninth group at 0x20, two words from the last group
  // onward, two bytes, five bytes, and an offset far past the block.
  for (const Case& c : {Case{0x0002, {1, 2, 3, 4}}, Case{0x0020, {1, 2, 3, 4}},
                        Case{0x001C, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{0x0010, {1, 2}},
                        Case{0x0010, {1, 2, 3, 4, 5}}, Case{0xFFFC, {1, 2, 3, 4}}}) {
    SCOPED_TRACE(Record(0, c.offset, c.data));
    // The first data record keeps the file from being refused for holding no program.
    const HexImage img = Read(Record(0, 0, {1}) + "\n" + Upper(0x01F0) + "\n" +
                              Record(0, c.offset, c.data) + "\n:00000001FF\n");
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->refusal, HexRefusal::Corrupt);
    // The bad record is the third line, after the data record and Upper(0x01F0).
    EXPECT_EQ(img.fault->line, 3);
    EXPECT_EQ(HexFaultText(*img.fault), "Data File is corrupt at line 3.");
  }
}

TEST(ReadHexImage, AFileWithoutProgramDataOrEndRecordIsRefused) {
  struct Case {
    std::string text;
    HexRefusal refusal;
    const char* boxText;
  };
  const std::string data = Record(0, 0x0010, {0xA1, 0xA2});
  const std::vector<Case> cases = {
      {"", HexRefusal::NoProgramData, "Data File holds no program data."},
      {"\xEF\xBB\xBF\r\n\r\n", HexRefusal::NoProgramData, "Data File holds no program data."},
      {":00000001FF\n", HexRefusal::NoProgramData, "Data File holds no program data."},
      {Upper(0) + "\n" + Record(0, 0x0010, {}) + "\n:00000001FF\n", HexRefusal::NoProgramData,
       "Data File holds no program data."},
      // Configuration alone, or data where no program memory is, is no program.
      {Upper(0x01F0) + "\n:040014000F000000D9\n:00000001FF\n", HexRefusal::NoProgramData,
       "Data File holds no program data."},
      {Upper(5) + "\n" + data + "\n:00000001FF\n", HexRefusal::NoProgramData,
       "Data File holds no program data."},
      // Cut at a line boundary, or with an end record spelt otherwise.
      {Upper(0) + "\n" + data + "\n", HexRefusal::NoEndRecord,
       "Data File has no end record, so it may be cut short."},
      {data + "\n:00000001ff\n", HexRefusal::NoEndRecord,
       "Data File has no end record, so it may be cut short."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HexImage img = Read(c.text);
    ASSERT_TRUE(img.fault);
    EXPECT_EQ(img.fault->refusal, c.refusal);
    // Refusals that concern the whole file name no line, so the line is 0.
    EXPECT_EQ(img.fault->line, 0);
    EXPECT_EQ(HexFaultText(*img.fault), c.boxText);
  }
  // The segment record is the file's second line, and the box text names that line.
  const HexImage segment = Read(data + "\n" + Record(2, 0, {0x10, 0}) + "\n:00000001FF\n");
  ASSERT_TRUE(segment.fault);
  EXPECT_EQ(HexFaultText(*segment.fault),
            "Data File uses segment addresses (line 2), which the updater does not read.");
}

}  // namespace
}  // namespace vorn::updater::testing
