#pragma once
// Replacing a file whole or not at all, for files a technician keeps (the settings):
// the bytes go to a temporary file in the target's folder, which takes the target's
// permission bits and is then put in its place in one step, so a failed or interrupted
// write leaves the old file as it was. Where the folder refuses a temporary file (read-
// only, or not the operator's) the file itself is emptied and written. A file the user
// may not write is left as it is (kReadOnly): the replace would otherwise go through.
//
// Linux: rename(2) after fsync (file_replace_posix.cpp). Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH (file_replace_win32.cpp).

#include <string>
#include <string_view>

namespace vorn {

enum class SaveOutcome { kSaved, kReadOnly, kFailed };

SaveOutcome ReplaceFileWhole(const std::string& target, std::string_view bytes);

}  // namespace vorn
