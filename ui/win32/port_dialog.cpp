#include "ui/win32/port_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "serial/open_failure.h"
#include "serial/port_naming.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/text.h"

namespace vorn::win32 {

namespace {

using namespace port_dialog;

// DialogBox results: the close box and Escape give IDCANCEL.
constexpr INT_PTR kOkResult = 10;
constexpr INT_PTR kCancelResult = 11;

struct DialogState {
  const PortDialogSetup* setup;
  const std::vector<std::string>* entries;
  int selected;
  std::string reason;  // why the port just tried did not open; "" when none was
  std::string comboText;
};

void AddRow(DialogTemplate& t, const wchar_t* windowClass, const Row& row, DWORD style) {
  t.Add(windowClass, FromLatin1(row.text), row.id, row.x, row.y, row.w, row.h, style);
}

void Place(HWND dialog, const PortDialogSetup& setup) {
  if (setup.owner == nullptr) return;
  const RECT offset = DialogRect(dialog, setup.offsetDu.x, setup.offsetDu.y, 0, 0);
  POINT corner{offset.left, offset.top};
  ClientToScreen(setup.owner, &corner);
  SetWindowPos(dialog, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR CALLBACK PortDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<DialogState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      HWND combo = GetDlgItem(dialog, kComboId);
      // Entries come sorted; kept in that order, so the list reads as a sorted combo box.
      for (const std::string& entry : *state->entries) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FromLatin1(entry).c_str()));
      }
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(state->selected), 0);
      SetDlgItemTextW(dialog, kReasonRow.id, FromUtf8(state->reason).c_str());
      Place(dialog, *state->setup);
      SetForegroundWindow(dialog);
      SetFocus(combo);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kOkId:
        case IDOK: {  // Enter in the combo box
          HWND combo = GetDlgItem(dialog, kComboId);
          const std::string text = ToLatin1(WindowText(combo));
          // A port that does not open keeps the dialog, with the reason under the
          // controls, so that the technician can choose another.
          const std::string portText = PortTextFromEntry(text);
          const std::optional<int> n = PortNumberFromText(portText);
          if (!n || !ProbePort(*n)) {
            SetDlgItemTextW(dialog, kReasonRow.id, FromUtf8(PortOpenFailureText(portText)).c_str());
            SetFocus(combo);
            SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
            return TRUE;
          }
          state->comboText = text;
          EndDialog(dialog, kOkResult);
          return TRUE;
        }
        case kCancelId:
          EndDialog(dialog, kCancelResult);
          return TRUE;
        case IDCANCEL:  // the close box, Escape
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void EndProgram(const PortDialogSetup& setup, int exitCode) {
  if (setup.endProgram) {
    setup.endProgram(exitCode);
  } else {
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
}

}  // namespace

PortDialogEnd ChoosePort(const PortDialogSetup& setup, SerialPort& port, PortChoice& choice) {
  const bool menuMode = choice.portMenuUsed;
  // Shown with the port closed, the dialog follows an open of the port text that failed
  // (at start-up, or after OK), or the port has gone from under the program.
  const std::string reason = port.IsOpen() ? std::string() : PortOpenFailureText(choice.portText);
  if (menuMode) port.ClosePort();
  const std::vector<std::string> entries = PortEntries(menuMode);
  if (!menuMode && entries.empty()) {
    // Why the port asked for did not open: in use, no such device.
    const std::optional<int> asked = PortNumberFromText(choice.portText);
    const std::string why = asked ? "COM" + std::to_string(*asked) +
                                        " cannot be opened: " + WhyPortDidNotOpen(*asked) +
                                        ".\nNo other port opens.\n"
                                  : std::string();
    MessageBoxW(setup.owner, FromUtf8(why + kNoPortText).c_str(), FromLatin1(kNoPortTitle).c_str(),
                MB_OK | MB_SETFOREGROUND);
    EndProgram(setup, 0);
    return PortDialogEnd::kProgramEnded;
  }
  DialogState state{
      &setup, &entries, menuMode ? EntryForPortText(entries, choice.portText) : 0, reason, {}};

  DialogTemplate t(FromLatin1(kTitle), kWidthDu, kHeightDu,
                   DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  AddRow(t, L"STATIC", kLabel, SS_LEFT);
  AddRow(t, L"COMBOBOX", kCombo, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP);
  AddRow(t, L"BUTTON", kOk, BS_DEFPUSHBUTTON);
  AddRow(t, L"BUTTON", kCancel, BS_PUSHBUTTON);
  AddRow(t, L"STATIC", kReasonRow, SS_LEFT | SS_NOPREFIX);
  switch (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), setup.owner, PortDialogProc,
                                  reinterpret_cast<LPARAM>(&state))) {
    case kOkResult:
      choice.portText = PortTextFromEntry(state.comboText);
      return PortDialogEnd::kOk;
    case kCancelResult:
      if (!menuMode) {
        EndProgram(setup, 0);
        return PortDialogEnd::kProgramEnded;
      }
      CancelFromMenu(choice);
      return PortDialogEnd::kCancel;
    default:
      return PortDialogEnd::kClosed;
  }
}

ChoosePortFn MakeChoosePort(PortDialogSetup setup) {
  return [setup = std::move(setup)](SerialPort& port, PortChoice& choice) {
    return ChoosePort(setup, port, choice);
  };
}

}  // namespace vorn::win32
