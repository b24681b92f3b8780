/*
 * Builds a four-control modal dialog in memory from the kRows table: a prompt, OK, Cancel and a
 * masked edit box. It runs the dialog and returns what was typed as UTF-8. A BoxState on
 * AskHiddenText's stack reaches the dialog procedure as WM_INITDIALOG's lParam and is kept in the
 * DWLP_USER slot. The procedure seeds the edit box from it and, on OK only, copies the edit box's
 * text back into it. After the dialog ends, the caller converts that text and wipes its UTF-16
 * copy.
 */
#include "ui/win32/input_box.h"

#include "ui/win32/dialog_template.h"
#include "ui/win32/text.h"

namespace vorn::win32 {

namespace {

constexpr int kWidthDu = 240;
constexpr int kHeightDu = 80;

// One control in dialog units; a null text is filled in by AskHiddenText: the prompt row gets the
// prompt and the edit row starts empty until WM_INITDIALOG sets it.
struct Row {
  const wchar_t* windowClass;
  int id;
  const wchar_t* text;  // nullptr: the caller's
  int x, y, w, h;
  DWORD style;
  DWORD exStyle;
};
// clang-format off
constexpr Row kRows[] = {
  // class     id             text         x   y    w   h   style                                  ex style
  {L"STATIC", kInputPromptId, nullptr,     7,  7, 170, 40, SS_LEFT,                                 0},
  {L"BUTTON", IDOK,           L"OK",     185,  7,  48, 14, BS_DEFPUSHBUTTON | WS_TABSTOP,          0},
  {L"BUTTON", IDCANCEL,       L"Cancel", 185, 25,  48, 14, BS_PUSHBUTTON | WS_TABSTOP,             0},
  {L"EDIT",   kInputTextId,   nullptr,     7, 58, 226, 13, ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
};
// clang-format on

struct BoxState {
  std::wstring defaultText;
  std::wstring typed;
};

INT_PTR CALLBACK InputBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // The slot holds null until WM_INITDIALOG stores lParam, which is why that case assigns state
  // again before using it.
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      state = reinterpret_cast<BoxState*>(lParam);
      HWND text = GetDlgItem(box, kInputTextId);
      SetWindowTextW(text, state->defaultText.c_str());
      // Selects all of the default text, so the first key typed replaces it.
      SendMessageW(text, EM_SETSEL, 0, -1);
      SetForegroundWindow(box);
      SetFocus(text);
      // FALSE because focus was set just above; TRUE would let the dialog manager move focus to
      // its own choice of control.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Only OK fills typed; Cancel, Escape and the close box leave it empty.
        state->typed = WindowText(GetDlgItem(box, kInputTextId));
        EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(box, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::string AskHiddenText(HWND owner, const std::string& prompt, const std::string& title,
                          const std::string& defaultText) {
  DialogTemplate t(FromUtf8(title), kWidthDu, kHeightDu,
                   DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  const std::wstring promptText = FromUtf8(prompt);
  for (const Row& row : kRows) {
    t.Add(row.windowClass,
          row.text != nullptr ? row.text : (row.id == kInputPromptId ? promptText : L""), row.id,
          row.x, row.y, row.w, row.h, row.style, row.exStyle);
  }
  // The state outlives the modal call, so the pointer held in DWLP_USER stays valid for as long as
  // the dialog runs.
  BoxState state{FromUtf8(defaultText), {}};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), owner,
                                                 InputBoxProc, reinterpret_cast<LPARAM>(&state));
  // Any result but IDOK, including a failed DialogBoxIndirectParamW, gives "".
  std::string typed = result == IDOK ? ToUtf8(state.typed) : std::string();
  // Overwrites the UTF-16 copy of the typed text before state is destroyed.
  SecureZeroMemory(state.typed.data(), state.typed.size() * sizeof(wchar_t));
  return typed;
}

}  // namespace vorn::win32
