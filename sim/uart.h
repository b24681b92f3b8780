#pragma once
// The unit's UART seen from the line: rates, byte times, and what a receiver set to one
// rate decodes from bytes sent at another.

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::sim {

// Rates the unit's UART can be set to ("u" command); false for anything else.
bool IsUnitBaud(int baud);
// The rate a program set on its side of the pty, from the master's view of the slave's
// termios; 0 when it cannot be read or is not a standard rate.
int ProgramOutputBaud(int masterFd);
int ProgramInputBaud(int masterFd);
// One 8N1 character on the wire: start bit, 8 data bits, stop bit.
constexpr int kBitsPerByte = 10;
int64_t ByteTimeUs(int baud);
// What a UART receiving at rxBaud decodes from `bytes` sent back to back (8N1) at
// txBaud: the line is sampled in the middle of each receiver bit after a falling edge,
// and a missing stop bit makes the receiver wait for the line to go idle first. With
// equal rates the bytes come through unchanged.
std::string Resample(std::string_view bytes, int txBaud, int rxBaud);

}  // namespace vorn::sim
