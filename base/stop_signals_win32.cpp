// Stop requests on Windows: Ctrl+C, Ctrl+Break and the closing of the console window,
// through a console control handler. The handler runs on a thread of its own that the
// system starts for each event.
#include <windows.h>

#include <csignal>

#include "base/stop_signals.h"

namespace vorn {

namespace {

// What a console program stopped by Ctrl+C ends with (STATUS_CONTROL_C_EXIT).
constexpr UINT kStoppedExitCode = 0xC000013A;
// The system ends the process about 5 s after a close event has reached the handler:
// the handler holds it back this long for the program's own shutdown (the port closed).
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<std::atomic<bool>*> gStopRequested{nullptr};
std::atomic<int> gReceived{0};
std::atomic<bool> gInstalled{false};
HANDLE gCleanedUp = nullptr;  // set by EndBySignal and the destructor
HANDLE gNotify = nullptr;     // set by the first request (NotifyEvent), reset by Drain

int SignalFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:
      return SIGTERM;  // the console closing, logoff, shutdown
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int none = 0;
  // Already stopping: FALSE hands the event to the default handler, which ends the
  // program at once.
  if (!gReceived.compare_exchange_strong(none, SignalFor(event))) return FALSE;
  if (std::atomic<bool>* stop = gStopRequested.load()) stop->store(true);
  if (gNotify != nullptr) SetEvent(gNotify);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: let the program finish stopping first.
    if (gCleanedUp != nullptr) WaitForSingleObject(gCleanedUp, kCloseGraceMs);
  }
  return TRUE;
}

}  // namespace

StopSignals::StopSignals(std::atomic<bool>* stopRequested, Inherited inherited) {
  gReceived.store(0);
  gStopRequested.store(stopRequested);
  gCleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gNotify = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A program started with Ctrl+C ignored (a new process group, or a parent that set
  // SetConsoleCtrlHandler(NULL, TRUE)) keeps it ignored: the system then calls no handler
  // for Ctrl+C at all. Asked to, the program turns Ctrl+C back on for itself.
  if (inherited == Inherited::kTakeIntAndTerm) SetConsoleCtrlHandler(nullptr, FALSE);
  gInstalled.store(SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0);
}

StopSignals::~StopSignals() {
  if (gInstalled.exchange(false)) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  gStopRequested.store(nullptr);
  if (gCleanedUp != nullptr) {
    SetEvent(gCleanedUp);
    CloseHandle(gCleanedUp);
    gCleanedUp = nullptr;
  }
  if (gNotify != nullptr) {
    CloseHandle(gNotify);
    gNotify = nullptr;
  }
}

int StopSignals::Received() const { return gReceived.load(); }

int StopSignals::NotifyFd() const { return -1; }

void* StopSignals::NotifyEvent() const { return gNotify; }

void StopSignals::Drain() const {
  if (gNotify != nullptr) ResetEvent(gNotify);
}

void StopSignals::EndBySignal() {
  if (gReceived.load() == 0) return;
  if (gCleanedUp != nullptr) SetEvent(gCleanedUp);
  ExitProcess(kStoppedExitCode);
}

std::string StopRequestText(int signo) {
  switch (signo) {
    case SIGINT:
      return "stopped by Ctrl+C";
    case SIGBREAK:
      return "stopped by Ctrl+Break";
  }
  return "the console was closed";  // SignalFor's SIGTERM: close, logoff, shutdown
}

}  // namespace vorn
