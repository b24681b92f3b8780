#pragma once
// A modal box that asks for one line of text and hides what is typed: a prompt, a
// password box, OK and Cancel, built from the table in input_box.cpp.

#include <windows.h>

#include <string>

namespace vorn::win32 {

// Control ids, which the tests' driver uses too.
inline constexpr int kInputPromptId = 100;
inline constexpr int kInputTextId = 101;

// The typed text on OK (Enter), "" on Cancel, Escape or the close box. Texts are UTF-8.
std::string AskHiddenText(HWND owner, const std::string& prompt, const std::string& title,
                          const std::string& defaultText);

}  // namespace vorn::win32
