#pragma once
// Intel HEX text as the tools that make firmware files write it, for the updater's tests
// and the benchmark: records with their checksums, upper-case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing {

// One record with its checksum, without a line end.
std::string HexRecord(int type, uint32_t offset, const std::vector<int>& data);
// An extended linear address record (type 04).
std::string UpperRecord(uint32_t upperAddress);
// Data records of `bytes` from file address `from`, 16 bytes a record, each line ended by
// `lineEnd`. An extended linear address record goes first wherever the upper 16 bits of
// the address differ from `upper`, which then follows them.
std::string HexData(uint32_t from, const std::vector<uint8_t>& bytes, uint32_t& upper,
                    std::string_view lineEnd = "\r\n");
// A whole file of `image` at file addresses from 0: an extended linear address record for
// 0, the data records, the end record.
std::string HexFile(const std::vector<uint8_t>& image, std::string_view lineEnd = "\r\n");

}  // namespace vorn::testing
