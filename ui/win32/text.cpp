/*
 * Converts between 8-bit strings and Win32's UTF-16. UTF-8 and the ANSI code page go through the
 * system converters: one call measures the result, and a second call fills a buffer of exactly
 * that length. Latin-1 is mapped one character to one code unit by hand, with no system call.
 */
#include "ui/win32/text.h"

namespace vorn::win32 {

namespace {

std::wstring Widen(UINT codePage, std::string_view text) {
  // An empty input returns before the converters, which are never given a zero length.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // Sized to the measured count with no terminator, so the string's length is exactly the
  // converted text.
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace

std::wstring FromLatin1(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  // Goes through unsigned char so a byte such as 0xE9 becomes U+00E9 rather than a negative value
  // from a signed char.
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string ToLatin1(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  // Each code unit becomes one byte; U+20AC, for example, is 0x20AC ≥ 0x100 and becomes '?'.
  for (wchar_t c : text) narrow.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return narrow;
}

std::wstring FromUtf8(std::string_view text) { return Widen(CP_UTF8, text); }
std::string ToUtf8(std::wstring_view text) { return Narrow(CP_UTF8, text); }
std::string ToAnsiPath(std::wstring_view path) { return Narrow(CP_ACP, path); }

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra unit leaves room for the terminator that GetWindowTextW writes; the resize then
  // keeps only the count it returns.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

}  // namespace vorn::win32
