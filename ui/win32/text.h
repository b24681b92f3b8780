#pragma once
// Text between the programs' 8-bit strings and Win32's UTF-16.

#include <windows.h>

#include <string>
#include <string_view>

namespace vorn::win32 {

// The panel's texts are Latin-1, one byte a character.
std::wstring FromLatin1(std::string_view text);
std::string ToLatin1(std::wstring_view text);  // '?' for what Latin-1 has not
// The updater's and the status bar's texts are UTF-8.
std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);
// File names in the system's 8-bit code page, as the C library opens them.
std::string ToAnsiPath(std::wstring_view path);
// A window's whole text.
std::wstring WindowText(HWND window);

}  // namespace vorn::win32
