#pragma once
// Intel HEX text as the tools that make firmware files write it: records with their
// checksums, upper-case. The practice firmware of vorn7q-sim --write-firmware, the
// updater's tests and the benchmark all write their files with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulator.h"

namespace vorn::sim {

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

// A small firmware file a simulated unit of `model` takes, as the firmware files of the
// instrument are laid out (file addresses twice the program addresses, 4 file bytes a
// word): page 0 starting with a jump to the application, two pages after the boot loader,
// and one configuration word (group 3, "Processing Configuration : 000C"). Every model's
// processor holds it; the words after the boot loader carry the model's number, so a
// memory file shows which model the file was written for.
std::string PracticeFirmware(Model model);

}  // namespace vorn::sim
