#include "ui/win32/window_clock.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vorn::win32 {

namespace {

// The operator's input, which a wait does not hand on: keys, and mouse presses, moves and
// wheel turns. Releases go on, so a button or a track bar pressed before the wait lets go.
bool IsHeldBackInput(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
  switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      return false;
    default:
      return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
  }
}

}  // namespace

void WindowClock::RunMessages() {
  ++depth_;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // For the outer loop, once the exchange has returned.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (IsHeldBackInput(msg.message)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  --depth_;
}

void WindowClock::SleepMs(int ms) {
  // A yield to another thread, as the system clock's; no pause to answer the window in.
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    RunMessages();
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

bool WindowClock::WaitFor(const std::function<bool(int ms)>& wait, int ms) {
  // Blocked in `wait` nearly all the time: the signal ends the wait the moment it comes.
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (wait(static_cast<int>(std::clamp<int64_t>(left, 0, kWindowSliceMs)))) return true;
    if (deadline - NowMs() <= 0) return false;
    RunMessages();
  }
}

int64_t WindowClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vorn::win32
