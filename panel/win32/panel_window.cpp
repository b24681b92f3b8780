/*
 * Builds the panel's main window as a modeless dialog from the control table at run time and
 * implements the view's operations by control id. The constructor creates the dialog from a
 * template, then adds the icon, menu, status bar, fonts, track bar ranges and graph canvas, and
 * sizes the frame. Each of those steps needs window_, which DialogProc stores during
 * WM_INITDIALOG. OnMessage turns clicks, menu commands, Enter, track movement, timer ticks,
 * activation and closing into PanelEvents calls, and it runs the functions posted through
 * PostToUi. The cycle graph is drawn into a memory bitmap, which WM_DRAWITEM copies to the screen
 * and SaveGraphPicture writes as PNG.
 */
#include "panel/win32/panel_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/png_writer.h"
#include "panel/control_ids.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/text.h"

namespace vorn::panel {

namespace {

using win32::FromLatin1;
using win32::ToLatin1;

// Messages of the window's own.
constexpr UINT kRunPosted = WM_APP + 1;  // lParam: a std::function<void()>* to run
// Used by SetTimer and KillTimer and checked in WM_TIMER; ticks from any other timer id are not
// reported.
constexpr UINT_PTR kPollTimerId = 1;
// If LoadIconW finds no icon under this resource id, icon_ stays null and the window keeps the
// default icon.
constexpr int kProgramIconResource = 1;
const COLORREF kGraphBackground = RGB(255, 255, 255);
// Beyond this a coordinate only means "off the surface" (see the Qt graph).
constexpr double kFarPixels = 1e5;

// Maps a table row to its window style. The constructor passes firstOption as true only until the
// first option button in table order has been added, so that button alone starts the group.
DWORD StyleOf(const PanelControlSpec& row, bool firstOption) {
  DWORD style = row.disabled ? WS_DISABLED : 0;
  switch (row.kind) {
    case PanelControlKind::kPushButton:
      return style | BS_PUSHBUTTON;
    case PanelControlKind::kOptionButton:
      // One group: the window's option buttons are exclusive among themselves.
      return style | BS_AUTORADIOBUTTON | (firstOption ? WS_GROUP : 0);
    case PanelControlKind::kCheckBox:
      // The text on the left of the box.
      return style | BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT;
    case PanelControlKind::kLabel:
      return style | (row.look == Look::kTextCentred ? SS_CENTER : SS_LEFT);
    case PanelControlKind::kLine:
      return style | SS_BLACKRECT;
    case PanelControlKind::kTextBox:
      style |= ES_AUTOHSCROLL | ES_LEFT;
      // Only editable boxes take part in Tab order; read-only boxes are skipped.
      if (row.look == Look::kEditableSunken) style |= WS_TABSTOP;
      if (row.look == Look::kReadOnlySunken) style |= ES_READONLY;
      return style;
    case PanelControlKind::kTrackBar:
      // Vertical, minimum at the top, ticks on the left.
      return style | TBS_VERT | TBS_LEFT | TBS_AUTOTICKS;
    case PanelControlKind::kGraphic:
      return style | SS_OWNERDRAW;
    case PanelControlKind::kIcon:
      return style | SS_ICON | SS_CENTERIMAGE | SS_REALSIZECONTROL;
  }
  // Reached only for a kind outside the switch; the disabled bit is kept.
  return style;
}

DWORD ExStyleOf(const PanelControlSpec& row) {
  switch (row.look) {
    case Look::kEditableSunken:
    case Look::kReadOnlySunken:
    case Look::kSunkenBordered:
      return WS_EX_CLIENTEDGE;
    case Look::kTextLeftOfBox:
      return WS_EX_RIGHT;
    default:
      return 0;
  }
}

// Labels, lines, the graph and the icon all fall through to STATIC.
const wchar_t* ClassOf(PanelControlKind kind) {
  switch (kind) {
    case PanelControlKind::kPushButton:
    case PanelControlKind::kOptionButton:
    case PanelControlKind::kCheckBox:
      return L"BUTTON";
    case PanelControlKind::kTextBox:
      return L"EDIT";
    case PanelControlKind::kTrackBar:
      return TRACKBAR_CLASSW;
    default:
      return L"STATIC";
  }
}

// Scales v from [from, to] onto 0..pixels. With from 0, to 10 and 200 pixels, 2.5 maps to 50 and
// -1 maps to -20. An inverted axis also works: with from 10 and to 0, 2.5 maps to (2.5 - 10) * 200
// / -10 = 150. An empty range or a NaN or infinite v gives 0.
double Map(double v, double from, double to, int pixels) {
  if (to == from || !std::isfinite(v)) return 0;
  // The clamp keeps the later lround and its LONG cast within range for huge values.
  return std::clamp((v - from) * pixels / (to - from), -kFarPixels, kFarPixels);
}

}  // namespace

PanelWindow::PanelWindow() {
  win32::DialogTemplate t(FromLatin1(kPanelTitle), kPanelWidthDu, kPanelHeightDu,
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME);
  bool firstOption = true;
  for (const PanelControlSpec& row : PanelControls()) {
    // A track bar or a picture has no text of its own.
    const bool noText = row.kind == PanelControlKind::kTrackBar ||
                        row.kind == PanelControlKind::kGraphic ||
                        row.kind == PanelControlKind::kIcon;
    t.Add(ClassOf(row.kind), noText ? L"" : FromLatin1(row.text), row.id, row.x, row.y, row.w,
          row.h, StyleOf(row, firstOption), ExStyleOf(row));
    // Cleared after the first option button, so StyleOf gives WS_GROUP to that one only.
    if (row.kind == PanelControlKind::kOptionButton) firstOption = false;
  }
  // The this pointer reaches WM_INITDIALOG as lParam, and DialogProc sets window_ there before
  // this call returns. The assignment stores the same handle again.
  window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, DialogProc,
                                       reinterpret_cast<LPARAM>(this));
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconResource));
  if (icon_ != nullptr) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  // The menu must exist before FitFrame, because AdjustWindowRectEx there is told the frame has a
  // menu bar.
  BuildMenu();
  // Created with an empty rectangle; FitFrame sends it WM_SIZE so it lays itself along the bottom.
  statusBar_ =
      CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                      reinterpret_cast<HMENU>(kStatusBarId), GetModuleHandleW(nullptr), nullptr);
  SetUpControls();
  FitFrame();
}

// The old bitmap must be reselected into the canvas before its own bitmap can be deleted. Fonts
// are deleted only after the window that used them is gone.
PanelWindow::~PanelWindow() {
  if (window_ != nullptr) {
    KillTimer(window_, kPollTimerId);
    DestroyWindow(window_);
  }
  // Lines the reader posted that never ran.
  MSG msg;
  // Removes each posted function still queued on this thread and deletes it without running it.
  while (PeekMessageW(&msg, nullptr, kRunPosted, kRunPosted, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  }
  if (canvas_ != nullptr) {
    SelectObject(canvas_, canvasOld_);
    DeleteObject(canvasBitmap_);
    DeleteDC(canvas_);
  }
  for (HFONT font : fonts_) {
    if (font != nullptr) DeleteObject(font);
  }
}

// Id 0 marks a separator and is not recorded. Every other id goes into menuIds_, which lets
// WM_COMMAND, SetChecked, Enable and their queries tell menu items from controls.
void PanelWindow::BuildMenu() {
  menu_ = CreateMenu();
  HMENU file = CreatePopupMenu();
  auto add = [this](HMENU where, const MenuSpec& item) {
    if (item.id == 0) {
      AppendMenuW(where, MF_SEPARATOR, 0, nullptr);
      return;
    }
    AppendMenuW(where, MF_STRING | (item.disabled ? MF_GRAYED : 0), static_cast<UINT_PTR>(item.id),
                FromLatin1(item.text).c_str());
    menuIds_.insert(item.id);
  };
  for (const MenuSpec& item : FileMenu()) add(file, item);
  // The File popup comes first on the bar; the bar's direct commands follow it.
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), FromLatin1(kFileMenuText).c_str());
  for (const MenuSpec& item : MenuBarCommands()) add(menu_, item);
  SetMenu(window_, menu_);
}

void PanelWindow::SetUpControls() {
  // fonts_ is indexed by FontRole. A role that gets no font here stays null, and its controls keep
  // the dialog's font.
  fonts_[static_cast<size_t>(FontRole::kUnitButton)] =
      win32::CreateDialogFont(window_, kLargeFontPoints, /*bold=*/true);
  fonts_[static_cast<size_t>(FontRole::kBox)] = win32::CreateDialogFont(window_, kLargeFontPoints);
  fonts_[static_cast<size_t>(FontRole::kHeading)] =
      win32::CreateDialogFont(window_, kLargeFontPoints, /*bold=*/true, /*italic=*/true);
  for (const PanelControlSpec& row : PanelControls()) {
    HWND control = Control(row.id);
    if (HFONT font = fonts_[static_cast<size_t>(row.font)]) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    switch (row.kind) {
      case PanelControlKind::kTrackBar:
        SendMessageW(control, TBM_SETRANGEMIN, FALSE, row.min);
        SendMessageW(control, TBM_SETRANGEMAX, FALSE, row.max);
        // Ticks at the two ends only; a click beside the thumb moves it a fifth of the
        // scale.
        SendMessageW(control, TBM_SETTICFREQ, static_cast<WPARAM>(std::max(1, row.max - row.min)),
                     0);
        // For a range of 0 to 12 the page is 12 / 5 = 2 by integer division; a range under 5 gets
        // a page of 1.
        SendMessageW(control, TBM_SETPAGESIZE, 0, std::max(1, (row.max - row.min) / 5));
        SendMessageW(control, TBM_SETLINESIZE, 0, 1);
        // Each track bar starts with its thumb at the minimum; TRUE redraws it.
        SendMessageW(control, TBM_SETPOS, TRUE, row.min);
        break;
      case PanelControlKind::kIcon:
        if (icon_ != nullptr) {
          SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
        }
        break;
      default:
        break;
    }
  }
  // Goes through SetChecked, so any other option button is cleared.
  SetChecked(kFeetOption, true);
  FitCanvas();
}

// The client area: the table's size, the status bar below it; the frame around that with
// its menu bar, centred in the work area.
void PanelWindow::FitFrame() {
  // DialogRect turns the table's dialog units into pixels, and the status bar's height is added
  // under them. AdjustWindowRectEx then grows this client rectangle to the frame's size, menu bar
  // included.
  RECT client = win32::DialogRect(window_, 0, 0, kPanelWidthDu, kPanelHeightDu);
  RECT bar;
  GetWindowRect(statusBar_, &bar);
  client.bottom += bar.bottom - bar.top;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  AdjustWindowRectEx(&client, style, TRUE, exStyle);
  const int w = client.right - client.left, h = client.bottom - client.top;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The max(0, ...) keeps a frame larger than the work area at its top-left corner instead of
  // off-screen.
  SetWindowPos(window_, nullptr, work.left + std::max(0L, (work.right - work.left - w) / 2),
               work.top + std::max(0L, (work.bottom - work.top - h) / 2), w, h, SWP_NOZORDER);
  // The status bar must re-lay itself to the new width before its client width is measured below.
  SendMessageW(statusBar_, WM_SIZE, 0, 0);
  // Two parts: the link on the left, always there; the last action's message beside it.
  RECT bar2;
  GetClientRect(statusBar_, &bar2);
  // For a bar 600 pixels wide the first part ends at 240; -1 lets the second part run to the right
  // edge, and the max keeps the first part at least 1 pixel wide.
  int parts[2] = {std::max<int>(1, (bar2.right - bar2.left) * 2 / 5), -1};
  SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

void PanelWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
}

int PanelWindow::Run() {
  MSG msg;
  // Ends when EndWindow sets ended_ (its WM_NULL wakes GetMessageW) or on WM_QUIT or an error.
  // IsDialogMessageW gives this modeless dialog its keyboard handling, including Tab, Enter as
  // IDOK and Escape as IDCANCEL.
  while (!ended_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(window_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return result_;
}

void PanelWindow::StartPollTimer(int periodMs) {
  // SetTimer with an id already in use replaces that timer, so a second start only changes the
  // period.
  SetTimer(window_, kPollTimerId, static_cast<UINT>(periodMs), nullptr);
}

void PanelWindow::StopPollTimer() { KillTimer(window_, kPollTimerId); }

// Messages that come before WM_INITDIALOG find no pointer in DWLP_USER and get FALSE, which means
// default handling.
INT_PTR CALLBACK PanelWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<PanelWindow*>(lParam)->window_ = window;
    return TRUE;
  }
  auto* self = reinterpret_cast<PanelWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

bool PanelWindow::IsMenuCommand(int id) const { return menuIds_.count(id) != 0; }

INT_PTR PanelWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      int command = 0;
      if (id == IDOK) {
        // Enter: the focused box acts on it (a focused push button is pressed by the
        // dialog manager itself).
        command = kEnterCommand;
      } else if ((lParam == 0 && IsMenuCommand(id)) || (lParam != 0 && code == BN_CLICKED)) {
        command = id;
      } else {
        // Escape does not end this window; the boxes' notifications are not events.
        return id == IDCANCEL && lParam == 0;
      }
      // Menu items, buttons and Enter are all reported with the same kClickedCode.
      if (events_ != nullptr) events_->OnCommand(command, kClickedCode);
      return TRUE;
    }
    case WM_VSCROLL: {
      const auto track = reinterpret_cast<HWND>(lParam);
      // Every movement the operator makes; TB_ENDTRACK only closes one.
      if (track == nullptr || LOWORD(wParam) == TB_ENDTRACK) return TRUE;
      const int id = GetDlgCtrlID(track);
      // The position is read from the control, because wParam carries it only for the thumb-drag
      // codes.
      const int pos = static_cast<int>(SendMessageW(track, TBM_GETPOS, 0, 0));
      if (events_ != nullptr) events_->OnTrackMoved(id, pos);
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == kPollTimerId && events_ != nullptr) events_->OnTimer();
      return TRUE;
    case WM_ACTIVATE: {
      const bool active = LOWORD(wParam) != WA_INACTIVE;
      if (!active) {
        HWND focus = GetFocus();
        // Remembered so that FocusedControl can answer while another window is active; it is 0
        // when the focus was not in one of this window's controls.
        focusWhenInactive_ = focus != nullptr && IsChild(window_, focus) ? GetDlgCtrlID(focus) : 0;
      }
      if (events_ != nullptr) events_->OnActivate(active);
      return FALSE;  // the dialog manager keeps the focus as well
    }
    case WM_CLOSE:
      // The controller decides when (after an exchange that waits has returned).
      if (onClose_) {
        onClose_();
      } else {
        EndWindow(0);
      }
      return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      // Boxes that are not stale get FALSE and keep their default colours.
      if (stale_.count(id) == 0) return FALSE;
      // Greyed as a disabled box's text is, while the box itself stays usable.
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      // Read-only edit boxes and statics send WM_CTLCOLORSTATIC and get the face colour; editable
      // boxes get the window colour. The system brush is not deleted.
      const bool readOnly = message == WM_CTLCOLORSTATIC;
      SetBkColor(dc, GetSysColor(readOnly ? COLOR_3DFACE : COLOR_WINDOW));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(readOnly ? COLOR_3DFACE : COLOR_WINDOW));
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Only the cycle graph is owner-drawn. Nothing is drawn before FitCanvas has made a canvas.
      if (item->CtlID != static_cast<UINT>(kCycleGraph) || canvas_ == nullptr) return FALSE;
      BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, canvasSize_.cx, canvasSize_.cy,
             canvas_, 0, 0, SRCCOPY);
      return TRUE;
    }
    case kEndRequested:
      if (onEndRequested_) onEndRequested_();
      return TRUE;
    case kRunPosted: {
      // The function was allocated by PostToUi; this handler owns it and deletes it after it runs.
      auto* fn = reinterpret_cast<std::function<void()>*>(lParam);
      (*fn)();
      delete fn;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Control texts are Latin-1 both ways, unlike the status bar and the message boxes, which take
// UTF-8.
void PanelWindow::SetText(int id, const std::string& text) {
  SetWindowTextW(Control(id), FromLatin1(text).c_str());
}

std::string PanelWindow::GetText(int id) const { return ToLatin1(win32::WindowText(Control(id))); }

void PanelWindow::SetChecked(int id, bool checked) {
  if (IsMenuCommand(id)) {
    CheckMenuItem(menu_, static_cast<UINT>(id),
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    return;
  }
  // An option button checked clears the others, as the operator's click does.
  const auto isOption = [](int which) {
    return std::any_of(PanelControls().begin(), PanelControls().end(), [which](const auto& row) {
      return row.id == which && row.kind == PanelControlKind::kOptionButton;
    });
  };
  // Unchecking, or checking a control that is not an option button, touches that control alone.
  // BM_SETCHECK sends no BN_CLICKED, so no event follows.
  if (checked && isOption(id)) {
    for (const PanelControlSpec& row : PanelControls()) {
      if (row.kind == PanelControlKind::kOptionButton && row.id != id) {
        SendMessageW(Control(row.id), BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }
  SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool PanelWindow::IsChecked(int id) const {
  if (IsMenuCommand(id)) {
    return (GetMenuState(menu_, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void PanelWindow::Enable(int id, bool enabled) {
  if (IsMenuCommand(id)) {
    EnableMenuItem(menu_, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    // Items on the bar itself do not repaint on EnableMenuItem, so the bar is redrawn.
    DrawMenuBar(window_);
    return;
  }
  // An id with no control is ignored, because GetDlgItem returns null.
  if (HWND control = Control(id)) EnableWindow(control, enabled);
}

bool PanelWindow::IsEnabled(int id) const {
  if (IsMenuCommand(id)) {
    // A menu item counts as disabled if it is either grayed or disabled.
    return (GetMenuState(menu_, static_cast<UINT>(id), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) ==
           0;
  }
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control);
}

// TRUE redraws the thumb; this is not reported through OnTrackMoved.
void PanelWindow::SetTrackPos(int id, int pos) { SendMessageW(Control(id), TBM_SETPOS, TRUE, pos); }

int PanelWindow::TrackPos(int id) const {
  return static_cast<int>(SendMessageW(Control(id), TBM_GETPOS, 0, 0));
}

void PanelWindow::SetFocus(int id) {
  if (HWND control = Control(id)) {
    // Unlike a plain SetFocus, WM_NEXTDLGCTL with TRUE in lParam lets the dialog manager update
    // the default button as well.
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
}

int PanelWindow::FocusedControl() const {
  HWND focus = GetFocus();
  // While the focus is outside this window, this returns the id remembered at deactivation. The
  // status bar counts as no control and gives 0.
  if (focus == nullptr || !IsChild(window_, focus)) return focusWhenInactive_;
  const int id = GetDlgCtrlID(focus);
  return id == kStatusBarId ? 0 : id;
}

// 0 to -1 selects the whole text.
void PanelWindow::SelectAllText(int id) { SendMessageW(Control(id), EM_SETSEL, 0, -1); }

// ---- The cycle graph ----------------------------------------------------------------

// The picture follows the inside of the graph's frame.
void PanelWindow::FitCanvas() {
  RECT inside;
  GetClientRect(Control(kCycleGraph), &inside);
  const SIZE size{inside.right, inside.bottom};
  // The canvas is rebuilt only when the frame's inside size has changed.
  if (canvas_ != nullptr && size.cx == canvasSize_.cx && size.cy == canvasSize_.cy) return;
  HDC screen = GetDC(window_);
  canvas_ = CreateCompatibleDC(screen);
  // A control with no area still gets a 1 by 1 bitmap, so the canvas DC always has one selected.
  canvasBitmap_ = CreateCompatibleBitmap(screen, std::max(1L, size.cx), std::max(1L, size.cy));
  ReleaseDC(window_, screen);
  canvasOld_ = SelectObject(canvas_, canvasBitmap_);
  canvasSize_ = size;
  // GraphPrint draws in the dialog's font, and its text leaves the background untouched.
  SelectObject(canvas_, reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)));
  SetBkMode(canvas_, TRANSPARENT);
  GraphClear();
}

// Columns count from xLeft_ and rows from yTop_, using the last GraphSetScale values; the default
// scale is 0..1 on both axes.
POINT PanelWindow::ToPixels(double x, double y) const {
  return {static_cast<LONG>(std::lround(Map(x, xLeft_, xRight_, canvasSize_.cx))),
          static_cast<LONG>(std::lround(Map(y, yTop_, yBottom_, canvasSize_.cy)))};
}

void PanelWindow::GraphClear() {
  const RECT all{0, 0, canvasSize_.cx, canvasSize_.cy};
  HBRUSH white = CreateSolidBrush(kGraphBackground);
  FillRect(canvas_, &all, white);
  DeleteObject(white);
  // FALSE skips erasing; the control's WM_DRAWITEM copies the whole canvas anyway.
  InvalidateRect(Control(kCycleGraph), nullptr, FALSE);
}

// Only stores the scale: what is already drawn stays, and the new scale applies to later
// GraphPrint and GraphLine calls.
void PanelWindow::GraphSetScale(double xLeft, double yTop, double xRight, double yBottom) {
  xLeft_ = xLeft;
  yTop_ = yTop;
  xRight_ = xRight;
  yBottom_ = yBottom;
}

void PanelWindow::GraphPrint(double x, double y, const std::string& text) {
  const POINT at = ToPixels(x, y);
  const std::wstring wide = FromLatin1(text);
  SetTextColor(canvas_, RGB(0, 0, 0));
  // The point is the top-left corner of the text.
  TextOutW(canvas_, at.x, at.y, wide.c_str(), static_cast<int>(wide.size()));
  InvalidateRect(Control(kCycleGraph), nullptr, FALSE);
}

void PanelWindow::GraphLine(double x1, double y1, double x2, double y2, Rgb colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(colour.r, colour.g, colour.b));
  HGDIOBJ old = SelectObject(canvas_, pen);
  const POINT from = ToPixels(x1, y1), to = ToPixels(x2, y2);
  MoveToEx(canvas_, from.x, from.y, nullptr);
  LineTo(canvas_, to.x, to.y);
  SetPixel(canvas_, to.x, to.y, RGB(colour.r, colour.g, colour.b));  // LineTo leaves the end
  SelectObject(canvas_, old);
  DeleteObject(pen);
  InvalidateRect(Control(kCycleGraph), nullptr, FALSE);
}

// The graph as the window shows it, and under it one line that says what it shows, in the
// window's font: drawn into a top-down 24-bit DIB section, then written as PNG.
bool PanelWindow::SaveGraphPicture(const std::string& path, const std::string& caption) {
  // Fails without a canvas or when the graph has no area.
  if (canvas_ == nullptr || canvasSize_.cx <= 0 || canvasSize_.cy <= 0) return false;
  constexpr int kMargin = 2;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
  HDC screen = GetDC(window_);
  HDC picture = CreateCompatibleDC(screen);
  ReleaseDC(window_, screen);
  HGDIOBJ oldFont = SelectObject(picture, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(picture, &metrics);
  const int width = canvasSize_.cx;
  // For a 200-pixel canvas and a 16-pixel font the picture is 200 + 16 + 4 = 220 rows.
  const int height = canvasSize_.cy + metrics.tmHeight + 2 * kMargin;
  BITMAPINFO info{};
  // A negative height: the rows run from the top, as PNG has them.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(picture, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    SelectObject(picture, oldFont);
    DeleteDC(picture);
    return false;
  }
  HGDIOBJ oldBitmap = SelectObject(picture, bitmap);
  const RECT all{0, 0, width, height};
  // White fills the caption strip under the copied graph.
  FillRect(picture, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  BitBlt(picture, 0, 0, canvasSize_.cx, canvasSize_.cy, canvas_, 0, 0, SRCCOPY);
  SetBkMode(picture, TRANSPARENT);
  SetTextColor(picture, RGB(0, 0, 0));
  const std::wstring text = win32::FromUtf8(caption);
  TextOutW(picture, kMargin, canvasSize_.cy + kMargin, text.c_str(), static_cast<int>(text.size()));
  // GDI must finish drawing into the DIB before its bits are read.
  GdiFlush();
  // The DIB's rows are blue, green, red and padded to four bytes; PNG's are red, green,
  // blue and packed.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const auto* dib = static_cast<const uint8_t*>(bits);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = dib + stride * y;
    uint8_t* to = rgb.data() + static_cast<size_t>(width) * 3 * y;
    for (int x = 0; x < width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  SelectObject(picture, oldBitmap);
  SelectObject(picture, oldFont);
  DeleteObject(bitmap);
  DeleteDC(picture);
  std::string why;
  // The reason for a failure is dropped; the caller gets only true or false.
  return WritePngFile(path, {width, height, PngColour::kRgb, rgb}, why);
}

// ---- Status bar, stale boxes, the end, posted work ------------------------------------

void PanelWindow::SetStatusText(const std::string& text) {
  // Kept so that StatusText returns what was set without reading the bar back; part 1 is the
  // right-hand part.
  statusText_ = text;
  SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(win32::FromUtf8(text).c_str()));
}

std::string PanelWindow::StatusText() const { return statusText_; }

void PanelWindow::ShowLink(const std::string& text) {
  linkText_ = text;
  // Part 0 is the left-hand part that FitFrame sized.
  SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(win32::FromUtf8(text).c_str()));
}

std::string PanelWindow::LinkText() const { return linkText_; }

bool PanelWindow::AskOkCancel(const std::string& text) {
  const std::wstring title = FromLatin1(kPanelTitle);
  // MB_DEFBUTTON2 makes Cancel the default, and the result is true only for OK.
  return MessageBoxW(window_, win32::FromUtf8(text).c_str(), title.c_str(),
                     MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
}

void PanelWindow::SetStale(int id, bool stale) {
  // An unchanged state returns at once without a repaint. Otherwise the erase forces WM_CTLCOLOR*
  // again, so the box is recoloured.
  if ((stale_.count(id) != 0) == stale) return;
  if (stale) {
    stale_.insert(id);
  } else {
    stale_.erase(id);
  }
  InvalidateRect(Control(id), nullptr, TRUE);
}

bool PanelWindow::IsStale(int id) const { return stale_.count(id) != 0; }

// Ends only the message loop; the window itself is destroyed by the destructor.
void PanelWindow::EndWindow(int result) {
  ended_ = true;
  result_ = result;
  PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop
}

void PanelWindow::PostToUi(std::function<void()> fn) {
  auto* posted = new std::function<void()>(std::move(fn));
  // If the post fails the function is deleted here; otherwise the kRunPosted handler or the
  // destructor owns it.
  if (!PostMessageW(window_, kRunPosted, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

}  // namespace vorn::panel
