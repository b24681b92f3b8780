// Replacing a file whole on Windows: a temporary file in the same folder, flushed, then
// moved over the target with write-through.
#include <windows.h>

#include <string>

#include "base/file_replace.h"

namespace vorn {

namespace {

// The first call only measures the UTF-16 length and the second fills a string of exactly that
// size; an empty text yields an empty string.
std::wstring Wide(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // A call that succeeds yet writes nothing counts as a failure, so the loop cannot spin
    // forever.
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// The last resort when the folder refuses a temporary file.
SaveOutcome WriteInPlace(const std::wstring& target, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file, so an interrupted write here loses the old content; it
  // is reached only when no temporary file can be made.
  const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_ACCESS_DENIED ? SaveOutcome::kReadOnly : SaveOutcome::kFailed;
  }
  const bool written = WriteAll(h, bytes) && FlushFileBuffers(h) != 0;
  return CloseHandle(h) != 0 && written ? SaveOutcome::kSaved : SaveOutcome::kFailed;
}

}  // namespace

SaveOutcome ReplaceFileWhole(const std::string& target, std::string_view bytes) {
  const std::wstring wideTarget = Wide(target);
  const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
  // A missing target gives INVALID_FILE_ATTRIBUTES and goes on to be created.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return SaveOutcome::kReadOnly;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id and the attempt number form the name; a name already taken moves on to the
    // next attempt, up to 100.
    const std::wstring temp = wideTarget + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(attempt);
    // CREATE_NEW fails on an existing file, so a leftover temporary file is never overwritten.
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      if (error == ERROR_ACCESS_DENIED) return WriteInPlace(wideTarget, bytes);
      return SaveOutcome::kFailed;
    }
    // The bytes are flushed before the move, so the target is never replaced by a file whose data
    // is still unwritten.
    const bool written = WriteAll(h, bytes) && FlushFileBuffers(h) != 0;
    const bool closed = CloseHandle(h) != 0;
    if (!written || !closed ||
        !MoveFileExW(temp.c_str(), wideTarget.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(temp.c_str());
      return SaveOutcome::kFailed;
    }
    return SaveOutcome::kSaved;
  }
  return SaveOutcome::kFailed;
}

}  // namespace vorn
