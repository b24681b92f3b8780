#pragma once
// Dialog templates built at run time from a layout table, in Windows' own dialog units:
// the dialog manager places each control at its rectangle converted with the dialog
// font's base units (MapDialogRect), as for a template compiled into the program.
//
//   DialogTemplate t(L"Title", 201, 121, DS_MODALFRAME | WS_CAPTION | WS_SYSMENU);
//   t.Add(L"BUTTON", L"OK", 1120, 115, 15, 50, 15, BS_DEFPUSHBUTTON | WS_TABSTOP);
//   DialogBoxIndirectParamW(instance, t.Get(), owner, proc, 0);

#include <windows.h>

#include <string>
#include <vector>

namespace vorn::win32 {

// The system's dialog font, in which the layout tables' dialog units are counted.
inline constexpr const wchar_t* kDialogFace = L"MS Shell Dlg";
inline constexpr int kDialogFontPoints = 8;

class DialogTemplate {
 public:
  // style without DS_SETFONT (added: the dialog font above). Width and height are those of
  // the client area.
  DialogTemplate(const std::wstring& title, int widthDu, int heightDu, DWORD style,
                 DWORD exStyle = 0);
  // A control: its window class by name, its text, id, rectangle and styles
  // (WS_CHILD and WS_VISIBLE are added).
  void Add(const std::wstring& windowClass, const std::wstring& text, int id, int x, int y, int w,
           int h, DWORD style, DWORD exStyle = 0);
  // The template, valid until the next Add.
  LPCDLGTEMPLATEW Get();

 private:
  struct Item {
    std::wstring windowClass, text;
    int id, x, y, w, h;
    DWORD style, exStyle;
  };
  std::wstring title_;
  int width_, height_;
  DWORD style_, exStyle_;
  std::vector<Item> items_;
  std::vector<WORD> words_;
};

// Converts a rectangle of dialog units with the dialog's own font.
RECT DialogRect(HWND dialog, int x, int y, int w, int h);
// A font of the dialog face at `points` for the window's display.
HFONT CreateDialogFont(HWND window, int points, bool bold = false, bool italic = false);

}  // namespace vorn::win32
