#include "ui/win32/console_end.h"

namespace vorn::win32 {

ConsoleEnd::ConsoleEnd(HWND window, UINT message, std::atomic<bool>* stopRequested)
    // A window's program takes Ctrl+C even when its console's shell started it with
    // Ctrl+C ignored: the console is the only way its operator has to end it from there.
    : signals_(stopRequested, StopSignals::Inherited::kTakeIntAndTerm),
      quit_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  const HANDLE request = signals_.NotifyEvent();
  if (request == nullptr || quit_ == nullptr) return;
  waiter_ = std::thread([this, request, window, message] {
    const HANDLE both[2] = {request, quit_};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) {
      PostMessageW(window, message, 0, 0);
    }
  });
}

ConsoleEnd::~ConsoleEnd() {
  if (quit_ != nullptr) SetEvent(quit_);
  if (waiter_.joinable()) waiter_.join();
  if (quit_ != nullptr) CloseHandle(quit_);
}

void AttachToParentConsole() {
  if (GetConsoleWindow() != nullptr) return;
  AttachConsole(ATTACH_PARENT_PROCESS);
}

}  // namespace vorn::win32
