// What a receiver at one rate decodes from bytes sent at another.

#include <gtest/gtest.h>

#include "sim/uart.h"

namespace vorn::sim {
namespace {

TEST(SimUartTest, EqualRatesPassBytesThrough) {
  const std::string bytes("\x00\xFF\x11\x13m?\r\n", 8);
  EXPECT_EQ(Resample(bytes, 115200, 115200), bytes);
}

TEST(SimUartTest, HandWorkedWaveforms) {
  // 0xFF at 9600 into a 19200 receiver: the long start bit covers the first data
  // sample, so bit 0 reads low.
  EXPECT_EQ(Resample("\xFF", 9600, 19200), "\xFE");
  // Two 0x00 at 19200 into a 9600 receiver: one character spanning both; its fourth
  // sample falls on the first stop bit.
  EXPECT_EQ(Resample(std::string(2, '\0'), 19200, 9600), "\x08");
}

TEST(SimUartTest, WrongRatesGarbleAReply) {
  const std::string reply = "9600\r\n";
  // Faster than the receiver: the whole reply is over within a few received bits.
  const std::string fast = Resample(reply, 115200, 9600);
  EXPECT_LE(fast.size(), 1u);
  // Slower: every sent bit spans twelve received bits, so one byte decodes as several.
  const std::string slow = Resample(reply, 9600, 115200);
  EXPECT_GT(slow.size(), reply.size());
  EXPECT_EQ(slow.find("9600"), std::string::npos);
}

}  // namespace
}  // namespace vorn::sim
