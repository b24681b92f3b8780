#pragma once
// The one serial link of a program: its line profile, the chosen port and the byte-level
// operations. Nothing above this header sees a file descriptor, termios or a Win32
// HANDLE: serial_port.cpp holds what both platforms share, serial_port_posix.cpp and
// serial_port_win32.cpp what each does with its driver.

#include <array>
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace vorn {

// The instrument's two line rates, in baud. Its application listens at kPowerUpBaud after
// power-up and after the panel's closing exchange; the panel runs it at kFastBaud, and
// its boot loader listens at kFastBaud alone.
inline constexpr int kPowerUpBaud = 9600;
inline constexpr int kFastBaud = 115200;

// Both profiles switch software flow control (IXON, IXOFF, IXANY; fOutX, fInX) and the
// CTS/DSR handshakes off; the instrument uses neither. A Linux tty starts with IXON on
// and keeps the last program's settings across opens, as a Windows COM port keeps the
// last program's DCB (a terminal program that left hardware handshake on is common):
// left as the driver has it, one stray 0x13 from the unit, or CTS unwired, stops the
// program's output. DTR and RTS stay as the driver has them.
struct LineProfile {
  int baudRate;
  // Driver queue sizes, applied on Windows (SetupComm). A Linux tty's buffers are fixed
  // by its driver (4 KiB line discipline plus the UART's own), so there nothing is set.
  int inputQueueBytes;
  int outputQueueBytes;
  int receiveTimeoutMs;
};

// 9600 8N1, 500 ms receive time-out.
extern const LineProfile PanelProfile;
// 115200 8N1, 1000 ms receive time-out. The boot-loader exchanges carry every byte
// value: with IXON the tty driver would swallow received 0x11/0x13 (and pause output on
// them), corrupting page read-backs.
extern const LineProfile UpdaterProfile;

// The chosen port: its text (digits in normal use) and the number it opened with.
struct PortChoice {
  std::string portText;
  int portNumber = 0;  // 0: no port opened since the last reset
  bool portMenuUsed = false;
};

constexpr int kReadAheadBytes = 512;
constexpr int kRxBufferBytes = 2048;
using RxBuffer = std::array<uint8_t, kRxBufferBytes>;

class SerialPort {
 public:
  SerialPort(const LineProfile& profile, PortChoice& choice, Clock& clock = SystemClock());
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device named by the port text, exclusively, and applies the profile.
  // False (portNumber unchanged) when the text names no port, the device is missing,
  // not a character device, held by another opener, or this port is already open.
  bool OpenPort();
  // Changes only the speed of the open port; waiting input stays.
  bool SetBaudRate(int baud);
  // One write of exactly these bytes; returns how many were written (0 when closed).
  // Once the line has failed, a write that finds no room at all returns 0 at once.
  // While the line takes no bytes, the write waits for room through the wait clock
  // (SetWaitClock), each byte's allowance being the profile's time-out.
  int SendBytes(std::string_view bytes);
  int SendBytes(const uint8_t* data, int count);
  // Received bytes not yet taken; 0 when closed, or once after a line error.
  int BytesWaiting();
  // At most n bytes, waiting up to the profile's time-out for each refill.
  std::string ReceiveBytes(int n);
  // Waits until input is waiting or timeoutMs passes; true when input is waiting. On
  // POSIX the wait is the port clock's PollInput. Sleeps for the time-out when the port
  // is closed.
  bool WaitForInput(int timeoutMs);
  void ClosePort();
  // Waits 1000 ms, discards whatever is waiting, closes.
  void DrainAndClose();
  // UpdateRun's reply collection into rx (see the implementation for the exact rule).
  int AwaitReply(int n, RxBuffer& rx);
  // AwaitReply for a reply of fixed length n (the boot loader's): the same result and
  // rx, but the wait ends as soon as n bytes have come, woken by the line through the
  // clock's PollInput, and gives up when AwaitReply's five polls would (500 ms). With
  // quietMs, it ends only once the line has then been quiet that long, so that bytes
  // beyond the n (a stray lead) still count; the 500 ms bound stays.
  int AwaitFixedReply(int n, RxBuffer& rx, int quietMs = 0);
  // The bytes the last AwaitReply or AwaitFixedReply took, a short reply's included
  // (which those return as 0): a boot loader that answers with one byte where eight were
  // due has told something.
  int LastReplyBytes() const { return lastReplyBytes_; }

  // The clock that SendBytes waits for room on the line through (Clock::WaitFor), in
  // place of a plain poll: the panel's window clock, so that a line that stops taking
  // bytes does not hold the window for a byte's allowance. The allowance itself is timed
  // on the port's own clock, and the bytes go out as soon as the line takes them. POSIX;
  // the Windows line waits in WriteFile.
  void SetWaitClock(Clock& clock) { waitClock_ = &clock; }

  bool IsOpen() const { return line_.load() != kNoLine; }
  int ReceiveTimeoutMs() const { return profile_.receiveTimeoutMs; }
  // Set when a write failed outright, a write was not taken within its allowance, or
  // the line hung up (adapter unplugged, peer gone); cleared by the next successful
  // OpenPort. Never shown by the port itself.
  bool LineFailed() const { return lineFailed_.load(); }
  // Set when the device itself is gone: a read or write failed with EIO, ENXIO or ENODEV,
  // or the descriptor reported a hang-up or error (adapter pulled, peer closed); on
  // Windows a call failed with a removed-device error or the count query failed. A line
  // that only stopped taking bytes is not gone. Cleared by the next successful OpenPort.
  bool DeviceGone() const { return deviceGone_.load(); }

 private:
  // The platform's side (serial_port_posix.cpp, serial_port_win32.cpp).
  void ApplyProfile(LineHandle line);
  // Forgets line errors counted before this open.
  void StartErrorCount(LineHandle line);
  // Bytes in the driver's input queue; -1 when the query fails.
  int DriverWaiting(LineHandle line);
  // Reads what the driver holds, up to `count` bytes: the bytes read, 0 for none, -1
  // when the line failed.
  int ReadDriver(LineHandle line, uint8_t* into, int count);
  bool LineErrorSinceLastQuery(LineHandle line);
  // AwaitReply's ending: count bytes taken (the first of them already in `got`) into rx.
  int StoreReply(int n, int count, std::string got, RxBuffer& rx);

  const LineProfile& profile_;
  PortChoice& choice_;
  Clock& clock_;
  Clock* waitClock_ = nullptr;  // SendBytes' waits for room; clock_ when none is set
  std::atomic<LineHandle> line_{kNoLine};
  // Open/close take it exclusively; every other operation shares it, so a reader
  // thread can poll and read while the UI thread writes.
  mutable std::shared_mutex lifecycle_;
  std::array<uint8_t, kReadAheadBytes> readAhead_{};
  int readAheadFill_ = 0;
  // POSIX: the UART's error counters at the last query (a pty has none). Windows clears
  // its error flags as it reports them and needs neither.
  bool haveErrorCounters_ = false;
  int lastErrorCount_ = 0;
  std::atomic<bool> lineFailed_{false};
  std::atomic<bool> deviceGone_{false};
  int lastReplyBytes_ = 0;
};

// How the link opens a device, shared by OpenPort and the port probe: read and write,
// existing character devices only, exclusive against any other opener. POSIX: no
// controlling tty, TIOCEXCL against later opens of the tty and flock against any other
// opener, root included. Windows: CreateFileW with share mode 0. kNoLine when it fails.
LineHandle OpenExclusive(const std::string& path);
void CloseExclusive(LineHandle line);

}  // namespace vorn
