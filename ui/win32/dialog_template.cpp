/*
 * Serializes a dialog into the in-memory DLGTEMPLATE word layout that DialogBoxIndirectParamW
 * reads. The constructor and Add only record the dialog and its controls. Get writes all of them
 * out again on each call into words_, and the pointer it returns points into that buffer.
 */
#include "ui/win32/dialog_template.h"

namespace vorn::win32 {

namespace {

void PutText(std::vector<WORD>& words, const std::wstring& text) {
  for (wchar_t c : text) words.push_back(static_cast<WORD>(c));
  words.push_back(0);
}

void PutDword(std::vector<WORD>& words, DWORD value) {
  words.push_back(LOWORD(value));
  words.push_back(HIWORD(value));
}

// Each DLGITEMTEMPLATE starts on a DWORD boundary, and words_ counts 2-byte WORDs, so an odd count
// needs one zero word of padding.
void AlignToDword(std::vector<WORD>& words) {
  if (words.size() % 2 != 0) words.push_back(0);
}

}  // namespace

DialogTemplate::DialogTemplate(const std::wstring& title, int widthDu, int heightDu, DWORD style,
                               DWORD exStyle)
    : title_(title),
      width_(widthDu),
      height_(heightDu),
      style_(style | DS_SETFONT),
      exStyle_(exStyle) {}

void DialogTemplate::Add(const std::wstring& windowClass, const std::wstring& text, int id, int x,
                         int y, int w, int h, DWORD style, DWORD exStyle) {
  items_.push_back({windowClass, text, id, x, y, w, h, style | WS_CHILD | WS_VISIBLE, exStyle});
}

// DLGTEMPLATE, then per control a DWORD-aligned DLGITEMTEMPLATE with its class and text as
// strings and no creation data.
LPCDLGTEMPLATEW DialogTemplate::Get() {
  // Cleared first, so a second Get rebuilds the template instead of appending a copy.
  words_.clear();
  PutDword(words_, style_);
  PutDword(words_, exStyle_);
  words_.push_back(static_cast<WORD>(items_.size()));
  for (int v : {0, 0, width_, height_}) words_.push_back(static_cast<WORD>(v));
  words_.push_back(0);  // no menu: the window sets its own
  words_.push_back(0);  // the dialog class
  PutText(words_, title_);
  words_.push_back(static_cast<WORD>(kDialogFontPoints));
  PutText(words_, kDialogFace);
  for (const Item& item : items_) {
    AlignToDword(words_);
    PutDword(words_, item.style);
    PutDword(words_, item.exStyle);
    for (int v : {item.x, item.y, item.w, item.h}) words_.push_back(static_cast<WORD>(v));
    words_.push_back(static_cast<WORD>(item.id));
    PutText(words_, item.windowClass);
    PutText(words_, item.text);
    // The creation-data size word, 0 for none.
    words_.push_back(0);
  }
  return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data());
}

RECT DialogRect(HWND dialog, int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  MapDialogRect(dialog, &r);
  return r;
}

HFONT CreateDialogFont(HWND window, int points, bool bold, bool italic) {
  HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window, dc);
  // A negative height asks for the character height, not the cell height: 8 points at 96 dpi gives
  // -MulDiv(8, 96, 72) = -11 pixels.
  return CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kDialogFace);
}

}  // namespace vorn::win32
