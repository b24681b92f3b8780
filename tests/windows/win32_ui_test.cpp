// The Win32 windows' pieces that need no window of a program, under Wine: the console's
// Ctrl+C reaching a window as its end message, with the stop flag set and the request
// named as the Linux signal.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <string>

#include "ui/win32/console_end.h"

namespace vorn::win32 {
namespace {

constexpr UINT kEndRequested = WM_APP + 7;

// A message-only window that counts the end messages it is sent.
class Receiver {
 public:
  Receiver() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == kEndRequested) {
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        return 0;
      }
      return DefWindowProcW(w, m, wp, lp);
    };
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"vorn_end_receiver";
    RegisterClassW(&cls);
    window_ = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              cls.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count_));
  }
  ~Receiver() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }
  // The window's messages until one end message came, 10 s at most.
  int RunUntilEnd() {
    const DWORD until = GetTickCount() + 10000;
    while (count_ == 0 && static_cast<LONG>(until - GetTickCount()) > 0) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return count_;
  }

 private:
  HWND window_ = nullptr;
  int count_ = 0;
};

// Wine sends Ctrl+C to a console's processes (GenerateConsoleCtrlEvent); Ctrl+Break and
// the console's closing it does not, and they take the same way once the handler has them.
TEST(ConsoleEnd, CtrlCEndsTheWindowOnItsThread) {
  struct Case {
    bool ignoredByTheShell;  // started with Ctrl+C ignored, as `start /b` does
    const char* name;
  };
  const Case cases[] = {{false, "Ctrl+C"}, {true, "Ctrl+C ignored when the program started"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A console of the test's own for each event to come through.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    if (c.ignoredByTheShell) SetConsoleCtrlHandler(nullptr, TRUE);
    Receiver receiver;
    std::atomic<bool> stop{false};
    ConsoleEnd end(receiver.Handle(), kEndRequested, &stop);
    EXPECT_EQ(end.Signals().Received(), 0);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_EQ(receiver.RunUntilEnd(), 1);
    EXPECT_TRUE(stop.load());
    EXPECT_EQ(end.Signals().Received(), SIGINT);
  }
}

TEST(ConsoleEnd, NothingComesWithoutARequest) {
  Receiver receiver;
  std::atomic<bool> stop{false};
  { ConsoleEnd end(receiver.Handle(), kEndRequested, &stop); }
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, receiver.Handle(), kEndRequested, kEndRequested, PM_REMOVE));
  EXPECT_FALSE(stop.load());
}

}  // namespace
}  // namespace vorn::win32
