// The line on Windows: a COM port through the communications functions of the Win32 API,
// opened for ordinary blocking (non-overlapped) I/O.
#include <windows.h>
// After windows.h:
#include <mmsystem.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "serial/serial_port.h"

namespace vorn {

namespace {

HANDLE Handle(LineHandle line) { return reinterpret_cast<HANDLE>(line); }

// The errors after which one count query reports nothing: receive-queue overflow,
// overrun, framing error, transmit queue full, device I/O error. Parity errors and
// breaks do not count.
constexpr DWORD kCountingErrors = CE_RXOVER | CE_OVERRUN | CE_FRAME | CE_TXFULL | CE_IOE;

// Input bytes in the driver's queue and the error flags since the last call (which the
// call clears); false when the device no longer answers (adapter pulled).
bool QueryLine(HANDLE h, DWORD& inQueue, DWORD& outQueue, DWORD& errors) {
  COMSTAT stat{};
  errors = 0;
  if (!ClearCommError(h, &errors, &stat)) return false;
  inQueue = stat.cbInQue;
  outQueue = stat.cbOutQue;
  return true;
}

// Errors with which a call on the port says the device is no longer there (a USB adapter
// pulled out).
bool GoneError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_BAD_COMMAND || error == ERROR_GEN_FAILURE ||
         error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED;
}

// Twice a byte's time on the wire at 9600 baud (1.04 ms), the slowest rate either
// program uses: a write that takes longer than that per byte is not being taken.
constexpr DWORD kWriteMsPerByte = 2;

// One read-modify-write step of the line state; a refused step is ignored.
template <typename Change>
void ChangeLine(HANDLE h, Change change) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return;
  change(dcb);
  SetCommState(h, &dcb);
}

}  // namespace

// Windows has no readiness wait with a time-out on a non-overlapped port, so the wait
// asks the driver for its input count every millisecond, as the receive wait does. The
// query clears the line's error flags: an error it sees is not reported once more by the
// next BytesWaiting.
short Clock::PollInput(LineHandle line, int ms) {
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    DWORD in = 0, out = 0, errors = 0;
    if (!QueryLine(Handle(line), in, out, errors)) return kLineError | kLineHangUp;
    if (in > 0) return kLineInput;
    if (NowMs() >= deadline) return 0;
    SleepMs(1);
  }
}

LineHandle OpenExclusive(const std::string& path) {
  const std::wstring name(path.begin(), path.end());
  // Share mode 0: a second opener, this program or another, is refused.
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoLine;
  if (GetFileType(h) == FILE_TYPE_DISK) {
    CloseHandle(h);
    return kNoLine;
  }
  // Millisecond sleeps while a port is open: the default 15.6 ms tick would stretch
  // every 1 ms poll of the receive wait and every pause towards the unit.
  timeBeginPeriod(1);
  return reinterpret_cast<LineHandle>(h);
}

void CloseExclusive(LineHandle line) {
  CloseHandle(Handle(line));
  timeEndPeriod(1);
}

void SerialPort::ApplyProfile(LineHandle line) {
  const HANDLE h = Handle(line);
  ChangeLine(h, [this](DCB& d) { d.BaudRate = static_cast<DWORD>(profile_.baudRate); });
  // Eight data bits, no parity, one stop bit; bytes as they are (binary, no error
  // character, NUL bytes kept, reads not stopped by a line error).
  ChangeLine(h, [](DCB& d) {
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = TRUE;
    d.fParity = FALSE;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fAbortOnError = FALSE;
  });
  // Both queue sizes in one call; the driver may round them or keep its own.
  SetupComm(h, static_cast<DWORD>(profile_.inputQueueBytes),
            static_cast<DWORD>(profile_.outputQueueBytes));
  // No flow control of either kind (see LineProfile); DTR and RTS are not touched.
  ChangeLine(h, [](DCB& d) {
    d.fOutX = FALSE;
    d.fInX = FALSE;
    d.fTXContinueOnXoff = TRUE;
  });
  ChangeLine(h, [](DCB& d) {
    d.fOutxCtsFlow = FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDsrSensitivity = FALSE;
  });
  // A read ends when the gap between two bytes passes the receive time-out (only
  // waiting bytes are ever asked for, so it never waits). A request goes out in one
  // write: a write of k bytes may take one receive time-out plus kWriteMsPerByte for each
  // byte after the first before the driver gives up on it. That is never more than k
  // receive time-outs, and a stopped line shows after about one time-out, not after
  // 1,536 of them for a page.
  const auto t = static_cast<DWORD>(profile_.receiveTimeoutMs);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = t;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
  timeouts.WriteTotalTimeoutConstant = t > kWriteMsPerByte ? t - kWriteMsPerByte : 0;
  SetCommTimeouts(h, &timeouts);
}

void SerialPort::StartErrorCount(LineHandle line) {
  DWORD in = 0, out = 0, errors = 0;
  QueryLine(Handle(line), in, out, errors);  // clears what a former opener left
  haveErrorCounters_ = false;
  lastErrorCount_ = 0;
}

bool SerialPort::SetBaudRate(int baud) {
  std::shared_lock lock(lifecycle_);
  const LineHandle line = line_.load();
  if (line == kNoLine || baud <= 0) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(Handle(line), &dcb)) return false;
  dcb.BaudRate = static_cast<DWORD>(baud);
  return SetCommState(Handle(line), &dcb) != 0;
}

int SerialPort::SendBytes(const uint8_t* data, int count) {
  std::shared_lock lock(lifecycle_);
  const LineHandle line = line_.load();
  if (line == kNoLine || count <= 0) return 0;
  const HANDLE h = Handle(line);
  if (lineFailed_) {
    // A line that has already let a write's whole allowance pass and still holds bytes
    // takes nothing: the write goes nowhere at once instead of holding the caller for its
    // allowance again. A line that drains again takes the next write as before.
    DWORD in = 0, out = 0, errors = 0;
    if (!QueryLine(h, in, out, errors) || out > 0) return 0;
  }
  // The driver gives up after the write's allowance (SetCommTimeouts in ApplyProfile).
  DWORD written = 0;
  const BOOL ok = WriteFile(h, data, static_cast<DWORD>(count), &written, nullptr);
  if (!ok && GoneError(GetLastError())) deviceGone_ = true;
  // A failed write, or one the driver did not take within its allowance: the line is as
  // good as gone (an adapter that stopped draining, a handshake line held low).
  if (!ok || written < static_cast<DWORD>(count)) lineFailed_ = true;
  return static_cast<int>(written);
}

int SerialPort::DriverWaiting(LineHandle line) {
  DWORD in = 0, out = 0, errors = 0;
  if (!QueryLine(Handle(line), in, out, errors)) return -1;
  // The query has cleared the flags: keep them for LineErrorSinceLastQuery.
  lastErrorCount_ |= static_cast<int>(errors & kCountingErrors);
  return static_cast<int>(std::min<DWORD>(in, 0x7FFFFFFF));
}

int SerialPort::ReadDriver(LineHandle line, uint8_t* into, int count) {
  DWORD got = 0;
  if (!ReadFile(Handle(line), into, static_cast<DWORD>(count), &got, nullptr)) {
    if (GoneError(GetLastError())) deviceGone_ = true;
    return -1;
  }
  return static_cast<int>(got);
}

bool SerialPort::LineErrorSinceLastQuery(LineHandle) {
  return std::exchange(lastErrorCount_, 0) != 0;
}

bool SerialPort::WaitForInput(int timeoutMs) {
  {
    std::shared_lock lock(lifecycle_);
    const LineHandle line = line_.load();
    if (line != kNoLine) {
      if (readAheadFill_ > 0) return true;
      const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
      for (;;) {
        const int held = DriverWaiting(line);
        if (held > 0) return true;
        if (held < 0) {  // the device has gone (adapter pulled)
          deviceGone_ = true;
          break;
        }
        if (GetTickCount64() >= deadline) return false;
        Sleep(1);
      }
      lineFailed_ = true;
    }
  }
  clock_.SleepMs(timeoutMs);
  return false;
}

}  // namespace vorn
