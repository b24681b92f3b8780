/*
 * Implements the Win32 face of the flash window. The constructor builds a modeless dialog from the
 * layout table at run time, adds the icon, the progress bar's fixed scale and the "Comm Port"
 * menu, and gives the controller the port dialog. DialogProc finds the object through DWLP_USER,
 * and OnMessage turns button, menu, stop and close-box messages into controller calls. The
 * controller calls back into the view methods, which drive the list box, the progress bar and the
 * system's boxes and dialogs. Run pumps messages until EndProgram or an accepted close sets left_,
 * then returns exitCode_.
 */
#include "updater/win32/flash_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "ui/win32/dialog_template.h"
#include "ui/win32/input_box.h"
#include "ui/win32/port_dialog.h"
#include "ui/win32/text.h"

namespace vorn::updater {

namespace {

using win32::FromUtf8;

constexpr int kProgramIconResource = 1;
// The progress bar's own scale; the sequence's range is mapped onto it.
constexpr int kBarSteps = 10000;

// The icon kind leaves the switch and gets a plain STATIC control.
const wchar_t* ClassOf(FlashControlKind kind) {
  switch (kind) {
    case FlashControlKind::PushButton:
      return L"BUTTON";
    case FlashControlKind::ProgressBar:
      return PROGRESS_CLASSW;
    case FlashControlKind::StatusList:
      return L"LISTBOX";
    case FlashControlKind::Icon:
      break;
  }
  return L"STATIC";
}

// LBS_NOSEL keeps every status line unhighlighted. LBS_NOINTEGRALHEIGHT keeps the list exactly the
// table's height instead of rounding it to whole lines.
DWORD StyleOf(FlashControlKind kind) {
  switch (kind) {
    case FlashControlKind::PushButton:
      return BS_PUSHBUTTON | WS_TABSTOP;
    case FlashControlKind::ProgressBar:
      return 0;
    case FlashControlKind::StatusList:
      return LBS_NOSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
    case FlashControlKind::Icon:
      break;
  }
  return SS_ICON | SS_REALSIZECONTROL;
}

// Message box texts break lines with CR LF, as MessageBoxW does.
std::wstring BoxText(const std::string& text) { return FromUtf8(text); }

}  // namespace

FlashWindow::FlashWindow() : controller_(*this, clock_) {
  win32::DialogTemplate t(FromUtf8(kFlashTitle), kWindowWidthDu, kWindowHeightDu,
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME);
  for (const FlashControlSpec& row : FlashControls()) {
    // Only push buttons take their table text. The progress bar's text is set after creation, and
    // the list and icon stay empty.
    const bool noText = row.kind != FlashControlKind::PushButton;
    t.Add(ClassOf(row.kind), noText ? L"" : FromUtf8(row.text), row.id, row.x, row.y, row.width,
          row.height, StyleOf(row.kind));
  }
  // WM_INITDIALOG arrives during this call with `this` as lParam, so DialogProc has already stored
  // the pointer and window_ before the call returns.
  window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, DialogProc,
                                       reinterpret_cast<LPARAM>(this));
  // Without resource 1 the window keeps the system's default icons.
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconResource));
  if (icon_ != nullptr) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    SendDlgItemMessageW(window_, kProgramIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  }
  SetWindowTextW(GetDlgItem(window_, kProgressBar), FromUtf8("ProgressBar1").c_str());
  // The bar keeps the fixed range 0..kBarSteps; SetProgressPosition maps the sequence's own range
  // onto it.
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETRANGE32, 0, kBarSteps);
  menu_ = CreateMenu();
  AppendMenuW(menu_, MF_STRING, kCommPortMenu, FromUtf8(kCommPortMenuText).c_str());
  SetMenu(window_, menu_);
  FitFrame();
  // The port dialog's end goes to the controller's End rather than straight to EndProgram.
  controller_.SetChoosePort(win32::MakeChoosePort(
      {window_, port_dialog::kUpdaterOffset, [this](int code) { controller_.End(code); }}));
}

FlashWindow::~FlashWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

// The client area is the table's size below the menu bar; centred in the work area.
void FlashWindow::FitFrame() {
  RECT frame = win32::DialogRect(window_, 0, 0, kWindowWidthDu, kWindowHeightDu);
  // TRUE accounts for the menu bar, so the frame adds caption, borders and menu around a client
  // area of exactly the table's size.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), TRUE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // For example, a 1920-pixel-wide work area and a 700-pixel frame give left 610; a frame larger
  // than the work area is pinned to its top-left corner.
  SetWindowPos(window_, nullptr, work.left + std::max(0L, (work.right - work.left - w) / 2),
               work.top + std::max(0L, (work.bottom - work.top - h) / 2), w, h, SWP_NOZORDER);
}

void FlashWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
}

int FlashWindow::Run() {
  MSG msg;
  // left_ is checked before each wait, and whoever sets it posts WM_NULL so a blocked GetMessageW
  // returns. WM_QUIT (0) or an error (-1) also ends the loop. IsDialogMessageW gives Tab between
  // the buttons.
  while (!left_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(window_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return exitCode_;
}

INT_PTR CALLBACK FlashWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<FlashWindow*>(lParam)->window_ = window;
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG find no pointer and get FALSE, the default handling.
  auto* self = reinterpret_cast<FlashWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR FlashWindow::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kUpdateButton:
          controller_.UpdatePressed();
          return TRUE;
        case kQuitButton:
          controller_.QuitPressed();
          return TRUE;
        case kCommPortMenu:
          controller_.CommPortChosen();
          return TRUE;
        default:
          return TRUE;  // Enter and Escape do nothing here
      }
    case kEndRequested:
      controller_.StopRequested();
      return TRUE;
    // A refused close still returns TRUE, so nothing happens. An accepted one only leaves the
    // loop; the window is destroyed by the destructor.
    case WM_CLOSE:
      if (controller_.MayClose()) {
        left_ = true;
        PostMessageW(window_, WM_NULL, 0, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void FlashWindow::CloseDialogs() {
  // GetLastActivePopup returns the window itself when nothing is open above it. The post lets the
  // box's own modal loop handle the close after the current message returns.
  if (HWND above = GetLastActivePopup(window_); above != nullptr && above != window_) {
    PostMessageW(above, WM_CLOSE, 0, 0);
  }
}

void FlashWindow::ShowStatus(const std::string& text) {
  HWND list = GetDlgItem(window_, kStatusList);
  // LB_ADDSTRING returns LB_ERR (-1) on failure, which max clamps to row 0. The list is unsorted,
  // so the index is the last row.
  const auto index =
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FromUtf8(text).c_str()));
  // The new line in view.
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<LRESULT>(0, index)), 0);
}

void FlashWindow::SetProgressRange(int32_t minimum, int32_t maximum) {
  progressMin_ = minimum;
  progressMax_ = maximum;
  // A new range always starts from an empty bar.
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETPOS, 0, 0);
}

void FlashWindow::SetProgressPosition(int32_t position) {
  // The position lies within the range (the controller keeps it there); an empty range
  // shows an empty bar.
  int steps = 0;
  if (progressMax_ > progressMin_) {
    // 64-bit arithmetic keeps the difference and the product from overflowing. With range 0..65536
    // and position 16384: 16384 * 10000 / 65536 = 2500 steps, a quarter bar.
    const int64_t at = int64_t{position} - progressMin_;
    steps = static_cast<int>(at * kBarSteps / (int64_t{progressMax_} - progressMin_));
  }
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(steps), 0);
}

Answer FlashWindow::MessageBox(const std::string& text, const std::string& title, Buttons buttons) {
  // No icon; a question's default button is Cancel.
  const int result = MessageBoxW(
      window_, BoxText(text).c_str(), FromUtf8(title).c_str(),
      (buttons == Buttons::Ok ? MB_OK : MB_OKCANCEL | MB_DEFBUTTON2) | MB_SETFOREGROUND);
  // An OK-only box always counts as OK. With OK and Cancel, anything but IDOK, including Escape or
  // a close from CloseDialogs, is Cancel.
  return buttons == Buttons::OkCancel && result != IDOK ? Answer::Cancel : Answer::Ok;
}

std::string FlashWindow::InputBox(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
  return win32::AskHiddenText(window_, prompt, title, defaultText);
}

std::string FlashWindow::OpenFileDialog(const FileDialogRequest& request) {
  // The filter is a name/pattern pair of NUL-terminated strings ended by an empty one. The
  // explicit NULs plus c_str's terminator give that double NUL.
  std::wstring filter = FromUtf8(request.filterName);
  filter += L'\0';
  filter += FromUtf8(request.pattern);
  filter += L'\0';
  filter += L'\0';
  const std::wstring title = FromUtf8(request.title),
                     extension = FromUtf8(request.defaultExtension);
  std::wstring folder(MAX_PATH, L'\0');
  // On failure GetCurrentDirectoryW returns 0, leaving the folder empty, so the dialog picks its
  // own start folder.
  folder.resize(GetCurrentDirectoryW(MAX_PATH, folder.data()));
  // 32768 wide characters holds the longest extended-length path.
  std::vector<wchar_t> name(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window_;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = extension.c_str();
  // Windows matches the pattern without regard to letter case: "*.HEX" lists
  // VORN7QC_V0110.hex.
  ofn.Flags =
      OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // Cancel and a dialog error both give "".
  if (!GetOpenFileNameW(&ofn)) return {};
  return win32::ToUtf8(name.data());
}

void FlashWindow::EndProgram(int exitCode) {
  // Nothing is destroyed here. The loop sees left_ only after the handler now running returns.
  left_ = true;
  exitCode_ = exitCode;
  PostMessageW(window_, WM_NULL, 0, 0);
}

}  // namespace vorn::updater
