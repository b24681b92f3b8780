#include "sim/uart.h"

#include <termios.h>

#include <algorithm>

namespace vorn::sim {

namespace {

int BaudOf(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      return 0;
  }
}

}  // namespace

bool IsUnitBaud(int baud) {
  switch (baud) {
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
    case 230400:
      return true;
    default:
      return false;
  }
}

int ProgramOutputBaud(int masterFd) {
  termios t{};
  if (tcgetattr(masterFd, &t) != 0) return 0;
  return BaudOf(cfgetospeed(&t));
}

int ProgramInputBaud(int masterFd) {
  termios t{};
  if (tcgetattr(masterFd, &t) != 0) return 0;
  // An input speed of 0 means "the same as the output speed".
  const speed_t in = cfgetispeed(&t);
  return BaudOf(in == B0 ? cfgetospeed(&t) : in);
}

int64_t ByteTimeUs(int baud) {
  if (baud <= 0) return 0;
  return (int64_t{kBitsPerByte} * 1'000'000 + baud - 1) / baud;
}

std::string Resample(std::string_view bytes, int txBaud, int rxBaud) {
  if (txBaud == rxBaud || txBaud <= 0 || rxBaud <= 0) return std::string(bytes);
  // Time in units of 1 / (2 * tx * rx) s: a sent bit lasts 2*rx units, half a received
  // bit lasts tx units, so every sampling instant is a whole number.
  const int64_t txBit = 2 * int64_t{rxBaud};
  const int64_t rxHalfBit = txBaud;
  const int64_t totalBits = int64_t{kBitsPerByte} * static_cast<int64_t>(bytes.size());
  auto levelOfBit = [&](int64_t k) -> int {
    if (k < 0 || k >= totalBits) return 1;  // idle line is high
    const int bit = static_cast<int>(k % kBitsPerByte);
    if (bit == 0) return 0;
    if (bit == kBitsPerByte - 1) return 1;
    return (static_cast<uint8_t>(bytes[k / kBitsPerByte]) >> (bit - 1)) & 1;
  };
  auto levelAt = [&](int64_t t) { return levelOfBit(t / txBit); };
  // First instant at or after t where the line has the given level; -1 when never.
  auto findLevel = [&](int64_t t, int level) -> int64_t {
    for (int64_t k = t / txBit; k < totalBits; ++k) {
      if (levelOfBit(k) == level) return std::max(t, k * txBit);
    }
    return level == 1 ? std::max(t, totalBits * txBit) : -1;
  };
  std::string out;
  int64_t t = 0;
  while (true) {
    const int64_t start = findLevel(t, 0);
    if (start < 0) break;
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= static_cast<uint8_t>(levelAt(start + (3 + 2 * i) * rxHalfBit) << i);
    }
    out.push_back(static_cast<char>(value));
    const int64_t stopSample = start + 19 * rxHalfBit;
    t = stopSample;
    // A framing error (stop bit low): the receiver waits for the idle level first.
    if (levelAt(stopSample) == 0) t = findLevel(stopSample, 1);
  }
  return out;
}

}  // namespace vorn::sim
