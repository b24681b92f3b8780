// Drives the Win32 windows of vornctl.exe and flash.exe from outside, under Wine, as an
// operator would: finds each window by its title and its controls by id, reads their
// texts, clicks, types, moves track bars and answers the boxes and dialogs. Each scenario
// prints one line per check ("ok ..." or "FAIL ...") and lines "sent <command>" naming
// what the unit must have received; windows_windows_test (Linux) runs it beside the
// program and the simulated unit and checks the unit's journal.
//
//   window_driver.exe panel [shot.bmp]       the panel: layout, start-up, a value, a track
//                                            bar, a capture and its picture, the port
//                                            dialog, Quit
//   window_driver.exe panel-ctrl-c PROGRAM   vornctl.com started in a console: Ctrl+C in it
//                                            ends the window as its close box does
//   window_driver.exe flash-update [shot.bmp] the updater window's whole update
//   window_driver.exe flash-ctrl-c PROGRAM   flash.com started in a console: Ctrl+C there
//                                            during the update stops it
//   window_driver.exe flash-code CODE        a unit in its boot loader: the maintenance code
//                                            through the input box
//   window_driver.exe flash-invalid CODE     the same with another model's code: "Invalid
//                                            file" answered Cancel
//   window_driver.exe flash-parity           the parity row (tests/updater/parity_row.h):
//                                            "Comm Port" answered CANCEL, then Update; the
//                                            list and the box printed ("line ...",
//                                            "box-title ...", "box-text ...")
//   window_driver.exe panel-parity           the panel's parity row
//                                            (tests/panel_events/parity_row.h): Fish Echo,
//                                            Reset, a typed depth, "Comm Port" answered
//                                            Cancel, Quit
//   window_driver.exe panel-ping MS          WM_NULL to the panel every 50 ms for MS ms,
//                                            or until a file ping.stop is in its folder:
//                                            "answers A B ..." and "pings N median M p99 P
//                                            max X" (ms), Quit; Update is clicked once when
//                                            a file ping.update is there (./bench)
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panel/control_ids.h"
#include "panel/file_menu.h"
#include "panel/record_menu.h"
#include "panel/window_layout.h"
#include "serial/open_failure.h"
#include "serial/port_choice.h"
#include "tests/panel_events/parity_texts.h"
#include "ui/port_dialog_layout.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/input_box.h"
#include "ui/win32/port_dialog.h"
#include "ui/win32/text.h"
#include "updater/window_layout.h"

namespace {

using namespace vorn;
using win32::FromLatin1;
using win32::FromUtf8;

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(50);
  }
  return true;
}

std::wstring Text(HWND window) {
  std::vector<wchar_t> buffer(4096, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &got);
  return std::wstring(buffer.data());
}

std::string Narrow(const std::wstring& text) { return win32::ToUtf8(text); }

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

// A shown top-level window with exactly this title.
HWND FindWindowTitled(const std::wstring& title) {
  Search s{title};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* search = reinterpret_cast<Search*>(p);
        if (IsWindowVisible(w) && Text(w) == search->title) {
          search->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitWindow(const std::wstring& title, int timeoutMs) {
  HWND w = nullptr;
  WaitUntil([&] { return (w = FindWindowTitled(title)) != nullptr; }, timeoutMs);
  Check(w != nullptr, "window \"" + Narrow(title) + "\" shows");
  return w;
}

bool WaitGone(HWND w, int timeoutMs) {
  return WaitUntil([w] { return !IsWindow(w) || !IsWindowVisible(w); }, timeoutMs);
}

std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

// A click as the button reports it to its window; posted, so a box it opens does not
// hold the driver.
void Click(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void ChooseMenu(HWND window, int id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// The window brought to the front, a click into the box, its text selected, the
// characters typed over it, then Enter.
void TypeAndEnter(HWND dialog, int id, const std::wstring& text) {
  SetForegroundWindow(dialog);
  HWND box = GetDlgItem(dialog, id);
  Check(WaitUntil(
            [&] {
              // A click into the box.
              PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
              PostMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
              Sleep(200);
              return FocusOf(dialog) == box;
            },
            5000),
        "the box " + std::to_string(id) + " takes the focus");
  SendMessageW(box, EM_SETSEL, 0, -1);
  for (wchar_t c : text) PostMessageW(box, WM_CHAR, c, 1);
  PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(box, WM_KEYUP, VK_RETURN, 0xC0000001);
}

// Every control of a layout table at its dialog-unit rectangle, within a pixel, the units
// converted by the program's own window. MapDialogRect on the program's dialog does it
// where the system answers it from another process (Windows does); Wine's dialog manager
// answers it only inside the dialog's own process (ERROR_INVALID_WINDOW_HANDLE), and
// WM_GETFONT sent there answers no font (a font's handle would be the program's own in
// any case). There the base units are read from the window's client area, which
// the program makes the table's width and height through MapDialogRect on its dialog
// (the panel's status bar below that); a client area that is no whole number of base
// units fails the check.
struct LayoutRow {
  int id;
  int x, y, w, h;
  bool heightOwn;  // a combo box: its height in the table includes the drop-down list
};

// The one base unit b with MulDiv(units, b, per) == pixels, or 0 when none or more fit.
int BaseUnitFor(int pixels, int units, int per) {
  int found = 0, fits = 0;
  for (int b = 1; b <= 200; ++b) {
    if (MulDiv(units, b, per) == pixels) {
      found = b;
      ++fits;
    }
  }
  return fits == 1 ? found : 0;
}

struct WindowUnits {
  bool asked = false;  // MapDialogRect on the window answered
  int x = 0, y = 0;    // else the base units read from its client area; 0: none
  RECT Map(HWND window, RECT r) const {
    if (asked) {
      MapDialogRect(window, &r);
    } else {
      r = {MulDiv(r.left, x, 4), MulDiv(r.top, y, 8), MulDiv(r.right, x, 4),
           MulDiv(r.bottom, y, 8)};
    }
    return r;
  }
};

WindowUnits UnitsOf(HWND window, int widthDu, int heightDu, const std::string& name) {
  WindowUnits u;
  RECT probe{0, 0, 4, 8};
  u.asked = MapDialogRect(window, &probe) != FALSE;
  if (u.asked) {
    std::printf("  %s: MapDialogRect on the window: %ld x %ld px a base unit\n", name.c_str(),
                probe.right, probe.bottom);
    return u;
  }
  const DWORD error = GetLastError();
  RECT client{};
  GetClientRect(window, &client);
  int below = 0;  // the status bar under the table's area
  if (HWND bar = FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr)) {
    RECT r{};
    GetWindowRect(bar, &r);
    below = r.bottom - r.top;
  }
  u.x = BaseUnitFor(client.right, widthDu, 4);
  u.y = BaseUnitFor(client.bottom - below, heightDu, 8);
  std::printf(
      "  %s: MapDialogRect on the window refused (error %lu); its client area "
      "%ld x %ld px (%d below the table) for %d x %d units: base units %d x %d\n",
      name.c_str(), error, client.right, client.bottom, below, widthDu, heightDu, u.x, u.y);
  return u;
}

void CheckLayout(HWND window, int widthDu, int heightDu, const std::vector<LayoutRow>& rows,
                 const std::string& name) {
  const WindowUnits units = UnitsOf(window, widthDu, heightDu, name);
  if (!units.asked && (units.x == 0 || units.y == 0)) {
    Check(false, name + ": the window's client area is the table's size in whole base units");
    return;
  }
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  int wrong = 0;
  for (const LayoutRow& row : rows) {
    RECT expected = units.Map(window, {row.x, row.y, row.x + row.w, row.y + row.h});
    OffsetRect(&expected, origin.x, origin.y);
    RECT actual{};
    HWND control = GetDlgItem(window, row.id);
    if (control == nullptr || !GetWindowRect(control, &actual)) {
      std::printf("  %s: control %d missing\n", name.c_str(), row.id);
      ++wrong;
      continue;
    }
    const auto within = [](LONG a, LONG b) { return a - b <= 1 && b - a <= 1; };
    if (!within(actual.left, expected.left) || !within(actual.top, expected.top) ||
        !within(actual.right, expected.right) ||
        (!row.heightOwn && !within(actual.bottom, expected.bottom))) {
      std::printf("  %s: control %d at (%ld,%ld)-(%ld,%ld), table (%ld,%ld)-(%ld,%ld)\n",
                  name.c_str(), row.id, actual.left, actual.top, actual.right, actual.bottom,
                  expected.left, expected.top, expected.right, expected.bottom);
      ++wrong;
    }
  }
  Check(wrong == 0, name + ": every control of the table at its place (" +
                        std::to_string(rows.size()) + " controls)");
}

// The window's pixels from the screen, as a 24-bit BMP.
void SaveShot(HWND window, const char* path) {
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD rowBytes = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(h);
  constexpr DWORD kHeaders = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  BITMAPFILEHEADER file{0x4D42, kHeaders + imageBytes, 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f);
    std::fwrite(bits, 1, imageBytes, f);
    std::fclose(f);
  }
  SelectObject(copy, old);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
}

// ---- The control panel --------------------------------------------------------------

std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> entries;
  const auto n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    std::vector<wchar_t> buffer(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) +
                                1);
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(buffer.data()));
    entries.emplace_back(buffer.data());
  }
  return entries;
}

// At start-up without a settings file the panel tries COM15, which does not open: the port
// dialog says why, lists the ports that open, and COM4 is chosen.
void StartupPortDialog() {
  HWND dialog = WaitWindow(FromLatin1(port_dialog::kTitle), 20000);
  if (dialog == nullptr) return;
  const std::string reason = Narrow(ItemText(dialog, win32::kReasonRow.id));
  Check(reason == PortOpenFailureText("15"),
        "the start-up port dialog says why COM15 did not open (" + reason + ")");
  HWND combo = GetDlgItem(dialog, port_dialog::kComboId);
  const auto entries = ComboEntries(combo);
  std::wstring listed;
  for (const auto& e : entries) listed += e + L" ";
  Check(std::find(entries.begin(), entries.end(), L"COM4") != entries.end(),
        "the start-up port dialog lists COM4, which opens (" + Narrow(listed) + ")");
  SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"COM4"));
  Click(dialog, port_dialog::kOkId);
  Check(WaitGone(dialog, 10000), "OK closes the start-up port dialog");
}

// A control's text measured at the dialog font the control shows it in: on one line for a
// label or a button, wrapped at the control's width for the reason. It fits when it needs
// no more than the control's client area.
bool TextFits(HWND control, bool wraps, std::string& said) {
  const std::wstring text = Text(control);
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  HFONT font = win32::CreateDialogFont(control, win32::kDialogFontPoints);
  HGDIOBJ old = SelectObject(dc, font);
  RECT needed{0, 0, wraps ? client.right : 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(control, dc);
  said = "\"" + Narrow(text) + "\" needs " + std::to_string(needed.right) + "x" +
         std::to_string(needed.bottom) + " of " + std::to_string(client.right) + "x" +
         std::to_string(client.bottom) + " pixels";
  return needed.right <= client.right && needed.bottom <= client.bottom;
}

void CheckTextsFit(HWND dialog, const std::vector<int>& ids, bool wraps, const std::string& name) {
  for (const int id : ids) {
    std::string said;
    const bool fits = TextFits(GetDlgItem(dialog, id), wraps, said);
    Check(fits, name + ": " + said);
  }
}

void MenuPortDialog(HWND panel) {
  ChooseMenu(panel, panel::kCommPortMenu);
  HWND dialog = WaitWindow(FromLatin1(port_dialog::kTitle), 10000);
  if (dialog == nullptr) return;
  CheckLayout(dialog, port_dialog::kWidthDu, port_dialog::kHeightDu,
              {{port_dialog::kLabelId, port_dialog::kLabel.x, port_dialog::kLabel.y,
                port_dialog::kLabel.w, port_dialog::kLabel.h, false},
               {port_dialog::kComboId, port_dialog::kCombo.x, port_dialog::kCombo.y,
                port_dialog::kCombo.w, port_dialog::kCombo.h, true},
               {port_dialog::kOkId, port_dialog::kOk.x, port_dialog::kOk.y, port_dialog::kOk.w,
                port_dialog::kOk.h, false},
               {port_dialog::kCancelId, port_dialog::kCancel.x, port_dialog::kCancel.y,
                port_dialog::kCancel.w, port_dialog::kCancel.h, false},
               {win32::kReasonRow.id, win32::kReasonRow.x, win32::kReasonRow.y, win32::kReasonRow.w,
                win32::kReasonRow.h, false}},
              "port dialog");
  HWND combo = GetDlgItem(dialog, port_dialog::kComboId);
  const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  Check(count == 15,
        "the menu's port dialog lists all fifteen ports (" + std::to_string(count) + ")");
  Check(Text(combo) == L"COM4",
        "the port dialog shows the open port, COM4 (" + Narrow(Text(combo)) + ")");
  Check(Narrow(ItemText(dialog, port_dialog::kLabelId)) == port_dialog::kLabel.text,
        "the port dialog's label");
  Check(ItemText(dialog, win32::kReasonRow.id).empty(),
        "the port dialog has no reason while the port is open");
  CheckTextsFit(dialog, {port_dialog::kLabelId, port_dialog::kOkId, port_dialog::kCancelId}, false,
                "the port dialog's text fits its control");
  // Ports that do not open: the dialog stays, saying why, in the command line's words.
  for (const char* name : {"COM5", "COM16"}) {
    const std::wstring wide = FromLatin1(name);
    SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    Click(dialog, port_dialog::kOkId);
    const std::string expected = PortOpenFailureText(PortTextFromEntry(name));
    Check(WaitUntil([&] { return Narrow(ItemText(dialog, win32::kReasonRow.id)) == expected; },
                    10000),
          std::string("OK on ") + name + " keeps the dialog, saying \"" + expected + "\" (" +
              Narrow(ItemText(dialog, win32::kReasonRow.id)) + ")");
    Check(IsWindowVisible(dialog) != 0, std::string("the dialog stays after ") + name);
    // The port once: the reason does not name it again after the port's name.
    const std::string shown = Narrow(ItemText(dialog, win32::kReasonRow.id));
    Check(shown.find(name) == 0 && shown.find(name, 1) == std::string::npos,
          std::string("the reason names ") + name + " once (" + shown + ")");
    CheckTextsFit(dialog, {win32::kReasonRow.id}, true, "the reason fits its line");
  }
  SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"COM4"));
  Click(dialog, port_dialog::kOkId);
  Check(WaitGone(dialog, 10000), "OK closes the port dialog");
}

// The box's texts: every static child.
std::wstring BoxTexts(HWND box) {
  std::wstring all;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM p) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (lstrcmpiW(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(p) += Text(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// A system file dialog answered with a name: typed into its name box, then OK.
bool AnswerFileDialog(const wchar_t* title, const wchar_t* name) {
  HWND dialog = WaitWindow(title, 10000);
  if (dialog == nullptr) return false;
  constexpr int kNameCombo = 0x47c, kNameEdit = 0x480;  // the dialog's own ids (cmb13, edt1)
  HWND box = GetDlgItem(dialog, kNameCombo);
  if (box == nullptr) box = GetDlgItem(dialog, kNameEdit);
  Check(box != nullptr, "the file dialog has its name box");
  if (box == nullptr) return false;
  SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return WaitGone(dialog, 10000);
}

// File, Save File to a new name (the question whether to make it answered Yes), then
// File, Open File of it: the settings are sent again.
void SaveAndOpenFile(HWND panel) {
  ChooseMenu(panel, panel::kSaveFileMenu);
  Check(AnswerFileDialog(FromLatin1(panel::kSaveFileTitle).c_str(), L"bench.scp"),
        "Save File takes the name bench.scp");
  HWND question = WaitWindow(FromLatin1(panel::kSaveFileTitle), 10000);
  if (question == nullptr) return;
  Check(Narrow(BoxTexts(question)).find("does not exist.") != std::string::npos,
        "Save File asks before it makes a new file");
  Click(question, IDYES);
  Check(WaitGone(question, 10000), "Yes answers the question");
  Sleep(500);
  std::printf("saved bench.scp\n");
  ChooseMenu(panel, panel::kOpenFileMenu);
  Check(AnswerFileDialog(FromLatin1(panel::kOpenFileTitle).c_str(), L"bench.scp"),
        "Open File takes the name bench.scp");
  std::printf("opened bench.scp\n");
  Sleep(2000);
}

// Pixels of this colour inside the window's rectangle, as the screen shows them.
int PixelsOf(HWND window, COLORREF colour) {
  RECT r;
  GetWindowRect(window, &r);
  HDC screen = GetDC(nullptr);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += GetPixel(screen, x, y) == colour;
  }
  ReleaseDC(nullptr, screen);
  return n;
}

// Update: the unit's capture drawn in the cycle graph (blue lines) and cycle 1 shown.
void CaptureDrawn(HWND panel) {
  HWND graph = GetDlgItem(panel, panel::kCycleGraph);
  const int blueBefore = PixelsOf(graph, RGB(0, 0, 255));
  Click(panel, panel::kUpdateButton);
  const bool shown =
      WaitUntil([&] { return ItemText(panel, panel::kCycleNumberBox) == L"1"; }, 15000);
  Check(shown, "Update shows cycle 1 of the capture (" +
                   Narrow(ItemText(panel, panel::kCycleNumberBox)) + ", width " +
                   Narrow(ItemText(panel, panel::kCycleWidthBox)) + ")");
  SetForegroundWindow(panel);
  Sleep(500);
  const int blue = PixelsOf(graph, RGB(0, 0, 255));
  Check(blueBefore == 0 && blue > 50,
        "the capture is drawn in the graph (" + std::to_string(blue) + " blue pixels)");
}

// File, Save Capture Picture... to capture.png: a PNG file of the graph's size with the
// caption's line of the dialog font under it.
void SaveCapturePicture(HWND panel) {
  ChooseMenu(panel, panel::kSaveCapturePictureMenu);
  Check(AnswerFileDialog(FromLatin1(panel::kSaveCapturePictureTitle).c_str(), L"capture.png"),
        "Save Capture Picture takes the name capture.png");
  std::vector<uint8_t> png;
  WaitUntil(
      [&] {
        png.clear();
        if (FILE* f = std::fopen("capture.png", "rb")) {
          for (int c; (c = std::fgetc(f)) != EOF;) png.push_back(static_cast<uint8_t>(c));
          std::fclose(f);
        }
        return png.size() > 33;
      },
      10000);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  const bool isPng = png.size() > 33 && std::equal(signature, signature + 16, png.begin());
  Check(isPng, "capture.png is a PNG file (" + std::to_string(png.size()) + " bytes)");
  if (!isPng) return;
  const auto u32 = [&](size_t at) {
    return static_cast<long>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  // The caption's line: the font's height and two pixels above and below it.
  win32::DialogTemplate probeTemplate(L"probe", 10, 10, WS_POPUP);
  HWND probe = CreateDialogIndirectParamW(
      GetModuleHandleW(nullptr), probeTemplate.Get(), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  HDC dc = GetDC(probe);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(probe, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(probe, dc);
  DestroyWindow(probe);
  RECT graph{};
  GetClientRect(GetDlgItem(panel, panel::kCycleGraph), &graph);
  const long width = u32(16), height = u32(20);
  Check(width == graph.right && height == graph.bottom + metrics.tmHeight + 4,
        "capture.png is " + std::to_string(width) + " x " + std::to_string(height) +
            ", the graph " + std::to_string(graph.right) + " x " + std::to_string(graph.bottom) +
            " and a line of " + std::to_string(metrics.tmHeight) + " pixels");
  std::printf("picture capture.png\n");
}

int PanelScenario(const char* shot) {
  HWND panel = WaitWindow(FromLatin1(panel::kPanelTitle), 60000);
  if (panel == nullptr) return 1;

  std::vector<LayoutRow> rows;
  for (const panel::PanelControlSpec& c : panel::PanelControls())
    rows.push_back({c.id, c.x, c.y, c.w, c.h, false});
  CheckLayout(panel, panel::kPanelWidthDu, panel::kPanelHeightDu, rows, "panel");
  int textsWrong = 0;
  for (const panel::PanelControlSpec& c : panel::PanelControls()) {
    const bool hasText = c.kind == panel::PanelControlKind::kPushButton ||
                         c.kind == panel::PanelControlKind::kOptionButton ||
                         c.kind == panel::PanelControlKind::kCheckBox ||
                         c.kind == panel::PanelControlKind::kLabel;
    if (hasText && Narrow(ItemText(panel, c.id)) != c.text) ++textsWrong;
  }
  Check(textsWrong == 0, "panel: every button's and label's text as in the table");
  StartupPortDialog();

  // The start-up exchange has run and the poll fills the input boxes.
  const bool filled = WaitUntil(
      [&] {
        const std::wstring t = ItemText(panel, panel::kInputFrequencyBox);
        return !t.empty() && t != L"TB9";
      },
      20000);
  Check(filled, "a status line fills the input boxes (frequency " +
                    Narrow(ItemText(panel, panel::kInputFrequencyBox)) + ", width " +
                    Narrow(ItemText(panel, panel::kInputWidthBox)) + ", period " +
                    Narrow(ItemText(panel, panel::kInputPeriodBox)) + ", volts " +
                    Narrow(ItemText(panel, panel::kInputVoltsBox)) + ")");
  if (shot != nullptr) SaveShot(panel, shot);

  // Fish Echo ticked by its click: the pulse boxes open, and a value typed into one is
  // sent, with its track bar following.
  HWND fishEcho = GetDlgItem(panel, panel::kFishEchoCheck);
  PostMessageW(fishEcho, BM_CLICK, 0, 0);
  Check(
      WaitUntil([&] { return IsWindowEnabled(GetDlgItem(panel, panel::kOnPulsesBox)) != 0; }, 5000),
      "Fish Echo ticked opens the On Pulses box");
  TypeAndEnter(panel, panel::kOnPulsesBox, L"20");
  HWND onTrack = GetDlgItem(panel, panel::kOnPulsesTrack);
  Check(WaitUntil([&] { return SendMessageW(onTrack, TBM_GETPOS, 0, 0) == 20; }, 5000),
        "20 typed into On Pulses moves its track bar to 20 (box " +
            Narrow(ItemText(panel, panel::kOnPulsesBox)) + ", track " +
            std::to_string(SendMessageW(onTrack, TBM_GETPOS, 0, 0)) + ")");
  std::printf("sent E20\n");

  // A track bar moved one step by its key, away from the end it is at.
  HWND levelTrack = GetDlgItem(panel, panel::kBottomLevelTrack);
  const auto before = SendMessageW(levelTrack, TBM_GETPOS, 0, 0);
  const bool up = before == SendMessageW(levelTrack, TBM_GETRANGEMAX, 0, 0);
  const WPARAM key = up ? VK_UP : VK_DOWN;
  PostMessageW(levelTrack, WM_KEYDOWN, key, 1);
  PostMessageW(levelTrack, WM_KEYUP, key, 0xC0000001);
  const auto after = before + (up ? -1 : 1);
  Check(WaitUntil([&] { return SendMessageW(levelTrack, TBM_GETPOS, 0, 0) == after; }, 5000),
        "the bottom level track bar moves a step by its key (to " + std::to_string(after) +
            ", box " + Narrow(ItemText(panel, panel::kBottomLevelBox)) + ")");
  std::printf("sent l%d\n", static_cast<int>(after));

  SaveAndOpenFile(panel);
  CaptureDrawn(panel);
  SaveCapturePicture(panel);
  MenuPortDialog(panel);
  // The start-up exchange again on the reopened port, then the boxes as before.
  Sleep(3000);

  Click(panel, panel::kQuitButton);
  Check(WaitGone(panel, 30000), "Quit ends the window");
  return failures == 0 ? 0 : 1;
}

// A program started by the driver in a console of its own (a .com: its window, no
// arguments), so that Ctrl+C can be sent to that console.
PROCESS_INFORMATION StartInConsole(const char* program) {
  std::wstring commandLine = L"\"" + FromUtf8(program) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const bool ran = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                  CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &started) != 0;
  Check(ran, std::string(program) + " starts in a console of its own");
  if (ran) CloseHandle(started.hThread);
  return started;
}

// Ctrl+C to the program's console: the driver joins it and ignores the event itself.
void SendCtrlC(DWORD program) {
  FreeConsole();
  const bool attached = AttachConsole(program) != 0;
  Check(attached, "the driver joins the program's console");
  SetConsoleCtrlHandler(nullptr, TRUE);
  Check(attached && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0, "Ctrl+C sent to the console");
}

// The program's exit status once it has ended (killed after 30 s).
DWORD ExitStatusOf(HANDLE process) {
  DWORD exitCode = STILL_ACTIVE;
  if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) TerminateProcess(process, 99);
  GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  return exitCode;
}

// Ctrl+C in the console of vornctl.com, whose window is open and polling: the window ends
// as Quit ends it, and the program with status 0.
int PanelCtrlCScenario(const char* program) {
  const PROCESS_INFORMATION started = StartInConsole(program);
  if (started.hProcess == nullptr) return 1;
  HWND panel = WaitWindow(FromLatin1(panel::kPanelTitle), 60000);
  if (panel == nullptr) return 1;
  StartupPortDialog();
  Check(WaitUntil(
            [&] {
              const std::wstring t = ItemText(panel, panel::kInputFrequencyBox);
              return !t.empty() && t != L"TB9";
            },
            20000),
        "a status line fills the input boxes");
  SendCtrlC(started.dwProcessId);
  Check(WaitGone(panel, 30000), "Ctrl+C ends the window");
  const DWORD status = ExitStatusOf(started.hProcess);
  Check(status == 0, "the program ends with status 0 (" + std::to_string(status) + ")");
  return failures == 0 ? 0 : 1;
}

// ---- The updater --------------------------------------------------------------------

// The list's lines; a line that cannot be read (the window busy past the time-out, or
// gone) leaves the list empty.
std::vector<std::wstring> ListLines(HWND list) {
  const auto ask = [list](UINT message, WPARAM w, LPARAM l, LRESULT& result) {
    DWORD_PTR got = 0;
    const bool answered = SendMessageTimeoutW(list, message, w, l, SMTO_BLOCK, 5000, &got) != 0;
    result = static_cast<LRESULT>(got);
    return answered && result != LB_ERR;
  };
  std::vector<std::wstring> lines;
  LRESULT n = 0, length = 0, copied = 0;
  if (!ask(LB_GETCOUNT, 0, 0, n)) return {};
  for (LRESULT i = 0; i < n; ++i) {
    if (!ask(LB_GETTEXTLEN, static_cast<WPARAM>(i), 0, length)) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    if (!ask(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()), copied) ||
        copied != length) {
      std::printf("  (line %d unread: length %d, copied %d)\n", static_cast<int>(i),
                  static_cast<int>(length), static_cast<int>(copied));
      return {};
    }
    lines.emplace_back(buffer.data());
  }
  return lines;
}

HWND StartFlash() {
  HWND flash = WaitWindow(FromUtf8(updater::kFlashTitle), 60000);
  if (flash == nullptr) return nullptr;
  std::vector<LayoutRow> rows;
  for (const updater::FlashControlSpec& c : updater::FlashControls()) {
    rows.push_back({c.id, c.x, c.y, c.width, c.height, false});
  }
  CheckLayout(flash, updater::kWindowWidthDu, updater::kWindowHeightDu, rows, "flash");
  HWND list = GetDlgItem(flash, updater::kStatusList);
  const auto lines = ListLines(list);
  Check(lines.size() == 2 && Narrow(lines[1]) == updater::kStartLines[1],
        "the status list starts with the two lines");
  Click(flash, updater::kUpdateButton);
  return flash;
}

int FlashUpdateScenario(const char* shot) {
  HWND flash = StartFlash();
  if (flash == nullptr) return 1;
  HWND list = GetDlgItem(flash, updater::kStatusList);
  if (shot != nullptr) {
    WaitUntil(
        [&] {
          Sleep(200);
          return ListLines(list).size() > 6;
        },
        30000);
    SaveShot(flash, shot);
  }
  // The list as last read while the window was still there, read once a second so the
  // reading keeps out of the update's way.
  std::vector<std::wstring> last;
  WaitUntil(
      [&] {
        std::vector<std::wstring> lines = ListLines(list);
        if (!IsWindow(flash)) return true;
        if (!lines.empty()) last = std::move(lines);
        Sleep(1000);
        return false;
      },
      120000);
  Check(!IsWindow(flash), "the window ends itself once the update has completed");
  for (const auto& line : last) std::printf("  line %s\n", Narrow(line).c_str());
  // The lines as last read; the test checks the unit's words.
  Check(last.size() > 4, "the status list showed the update's lines");
  return failures == 0 ? 0 : 1;
}

// The maintenance code typed into the input box.
void AnswerCodeBox(const char* code) {
  HWND box = WaitWindow(L"Maintenance Password", 30000);
  if (box == nullptr) return;
  Check(Narrow(ItemText(box, win32::kInputPromptId)) == "Enter Boot Code Password (EXIT to Abort",
        "the input box's prompt");
  const auto style = GetWindowLongPtrW(GetDlgItem(box, win32::kInputTextId), GWL_STYLE);
  Check((style & ES_PASSWORD) != 0, "the input box hides what is typed");
  TypeAndEnter(box, win32::kInputTextId, FromUtf8(code));
  Check(WaitGone(box, 10000), "Enter answers the input box");
}

// A unit in its boot loader: the code; EXIT ends the program there.
int FlashCodeScenario(const char* code) {
  HWND flash = StartFlash();
  if (flash == nullptr) return 1;
  AnswerCodeBox(code);
  Check(WaitGone(flash, 15000), "the program ends");
  return failures == 0 ? 0 : 1;
}

// A unit in its boot loader given another model's code: "Invalid file", answered Cancel.
int FlashInvalidScenario(const char* code) {
  HWND flash = StartFlash();
  if (flash == nullptr) return 1;
  AnswerCodeBox(code);
  HWND box = WaitWindow(L"Invalid file", 30000);
  if (box == nullptr) return 1;
  const std::string text = Narrow(BoxTexts(box));
  Check(text.find("may be incompatible") != std::string::npos, "the box warns: " + text);
  Check(GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) != nullptr,
        "the box has OK and Cancel");
  // The default push button is the one Enter presses.
  const auto buttonType = [box](int id) {
    return GetWindowLongPtrW(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK;
  };
  Check(buttonType(IDCANCEL) == BS_DEFPUSHBUTTON && buttonType(IDOK) == BS_PUSHBUTTON,
        "Cancel is the box's default button, so Enter writes nothing");
  Click(box, IDCANCEL);
  Check(WaitGone(flash, 15000), "Cancel ends the program");
  return failures == 0 ? 0 : 1;
}

// The parity row: "Comm Port" with CANCEL clicked in its dialog, then Update with no
// firmware file: the file dialog cancelled, and at the "No Firmware Written" box the list's
// lines and the box printed before its OK.
int FlashParityScenario() {
  HWND flash = WaitWindow(FromUtf8(updater::kFlashTitle), 60000);
  if (flash == nullptr) return 1;
  ChooseMenu(flash, updater::kCommPortMenu);
  HWND dialog = WaitWindow(FromLatin1(port_dialog::kTitle), 10000);
  if (dialog == nullptr) return 1;
  Click(dialog, port_dialog::kCancelId);
  Check(WaitGone(dialog, 10000), "CANCEL closes the port dialog");
  Click(flash, updater::kUpdateButton);
  HWND files = WaitWindow(L"Select Hex File To Load", 60000);
  if (files == nullptr) return 1;
  Click(files, IDCANCEL);
  Check(WaitGone(files, 10000), "Cancel closes the file dialog");
  HWND box = WaitWindow(L"No Firmware Written", 60000);
  if (box == nullptr) return 1;
  for (const auto& line : ListLines(GetDlgItem(flash, updater::kStatusList))) {
    std::printf("line %s\n", Narrow(line).c_str());
  }
  std::printf("box-title %s\n", Narrow(Text(box)).c_str());
  std::string text = Narrow(BoxTexts(box));
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    std::printf("box-text %s\n", text.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 2;
  }
  Click(box, IDOK);
  Check(WaitGone(flash, 15000), "OK ends the program");
  return failures == 0 ? 0 : 1;
}

// The panel's parity row (tests/panel_events/parity_row.h), by control id: Fish Echo
// clicked, Reset, a depth typed into the bottom depth box and Enter, "Comm Port" answered
// Cancel, Quit. Each step waits for what it shows before the next, as an operator looks
// before going on; the unit's bytes and the start-up file are the test's to compare.
int PanelParityScenario() {
  HWND panel = WaitWindow(FromLatin1(panel::kPanelTitle), 60000);
  if (panel == nullptr) return 1;
  const auto filled = [&] {
    const std::wstring t = ItemText(panel, panel::kInputFrequencyBox);
    return !t.empty() && t != L"TB9";
  };
  Check(WaitUntil(filled, 20000), "a status line fills the input boxes");
  PostMessageW(GetDlgItem(panel, panel::kFishEchoCheck), BM_CLICK, 0, 0);
  Check(
      WaitUntil([&] { return IsWindowEnabled(GetDlgItem(panel, panel::kOnPulsesBox)) != 0; }, 5000),
      "Fish Echo ticked opens the On Pulses box");
  Click(panel, panel::kResetButton);
  Check(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(panel, panel::kOnPulsesBox)) == 0; },
                  10000),
        "Reset clears Fish Echo");
  // Reset's last pauses, and a status line after them.
  SetWindowTextW(GetDlgItem(panel, panel::kInputFrequencyBox), L"");
  Check(WaitUntil(filled, 10000), "a status line after Reset");
  TypeAndEnter(panel, panel::kBottomDepthBox, FromLatin1(panel::testing::kParityDepth));
  ChooseMenu(panel, panel::kCommPortMenu);
  HWND dialog = WaitWindow(FromLatin1(port_dialog::kTitle), 10000);
  if (dialog == nullptr) return 1;
  Click(dialog, port_dialog::kCancelId);
  Check(WaitGone(dialog, 10000), "Cancel closes the port dialog");
  SetWindowTextW(GetDlgItem(panel, panel::kInputFrequencyBox), L"");
  Check(WaitUntil(filled, 20000), "a status line on the port that worked");
  Click(panel, panel::kQuitButton);
  Check(WaitGone(panel, 30000), "Quit ends the window");
  return failures == 0 ? 0 : 1;
}

// How soon the panel's window answers, as Windows' own "not responding" check asks: a
// WM_NULL sent with SendMessageTimeoutW every 50 ms for `ms` milliseconds, each answer's
// time noted; then the median, the 99th percentile and the longest, in milliseconds, and
// Quit.
int PanelPingScenario(const char* ms) {
  HWND panel = WaitWindow(FromLatin1(panel::kPanelTitle), 60000);
  if (panel == nullptr) return 1;
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(std::atoi(ms));
  std::vector<double> answers;
  bool updateClicked = false;
  while (Clock::now() < end && GetFileAttributesW(L"ping.stop") == INVALID_FILE_ATTRIBUTES) {
    if (!updateClicked && GetFileAttributesW(L"ping.update") != INVALID_FILE_ATTRIBUTES) {
      Click(panel, panel::kUpdateButton);
      updateClicked = true;
    }
    const auto sent = Clock::now();
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(panel, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) == 0) {
      Check(false, "the window answers a ping within 10 s");
    }
    answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    Sleep(50);
  }
  if (answers.empty()) return 1;
  std::printf("answers");
  for (double a : answers) std::printf(" %.1f", a);
  std::printf("\n");
  std::sort(answers.begin(), answers.end());
  const auto at = [&](double q) {
    return answers[std::min(answers.size() - 1, static_cast<size_t>(q * answers.size()))];
  };
  std::printf("pings %zu median %.1f p99 %.1f max %.1f\n", answers.size(), at(0.5), at(0.99),
              answers.back());
  Click(panel, panel::kQuitButton);
  Check(WaitGone(panel, 60000), "Quit ends the window");
  return failures == 0 ? 0 : 1;
}

}  // namespace

// Ctrl+C in the console of flash.com while its window writes the pages: the update stops
// between two exchanges, the window ends, and the program with the status of a console
// program stopped by Ctrl+C (0xC000013A).
int FlashCtrlCScenario(const char* program) {
  const PROCESS_INFORMATION started = StartInConsole(program);
  if (started.hProcess == nullptr) return 1;
  HWND flash = StartFlash();
  if (flash == nullptr) return 1;
  HWND list = GetDlgItem(flash, updater::kStatusList);
  std::vector<std::wstring> lines;
  Check(WaitUntil(
            [&] {
              lines = ListLines(list);
              return std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) {
                return line.rfind(L"Process Data File", 0) == 0;
              });
            },
            60000),
        "the update reaches the pages");
  SendCtrlC(started.dwProcessId);
  Check(WaitGone(flash, 30000), "Ctrl+C ends the window");
  const DWORD status = ExitStatusOf(started.hProcess);
  Check(status == 0xC000013A, "the program ends with 0xC000013A (" + std::to_string(status) + ")");
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  const char* extra = argc > 2 ? argv[2] : nullptr;
  if (scenario == "panel") return PanelScenario(extra);
  if (scenario == "panel-ctrl-c" && extra != nullptr) return PanelCtrlCScenario(extra);
  if (scenario == "flash-update") return FlashUpdateScenario(extra);
  if (scenario == "flash-ctrl-c" && extra != nullptr) return FlashCtrlCScenario(extra);
  if (scenario == "flash-invalid" && extra != nullptr) return FlashInvalidScenario(extra);
  if (scenario == "flash-code" && extra != nullptr) return FlashCodeScenario(extra);
  if (scenario == "flash-parity") return FlashParityScenario();
  if (scenario == "panel-parity") return PanelParityScenario();
  if (scenario == "panel-ping" && extra != nullptr) return PanelPingScenario(extra);
  std::fprintf(
      stderr,
      "usage: window_driver.exe panel|panel-ctrl-c PROGRAM|flash-update|flash-ctrl-c "
      "PROGRAM|flash-invalid CODE|flash-code CODE|flash-parity|panel-parity|panel-ping MS\n");
  return 2;
}
