// Replacing a file whole on Linux: a temporary file in the same folder, renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file_replace.h"

namespace vorn {

namespace {

// Temporary name next to the target, so the rename never crosses file systems.
std::string TempNameFor(const std::string& name, int attempt) {
  return name + ".~" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t r = ::write(fd, bytes.data(), bytes.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(r));
  }
  return true;
}

// The last resort when the folder refuses a temporary file: the file itself is emptied
// and written. A file the operator may write in a read-only folder is still saved.
SaveOutcome WriteInPlace(const std::string& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno == EACCES || errno == EROFS ? SaveOutcome::kReadOnly : SaveOutcome::kFailed;
  }
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && written ? SaveOutcome::kSaved : SaveOutcome::kFailed;
}

}  // namespace

SaveOutcome ReplaceFileWhole(const std::string& target, std::string_view bytes) {
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return SaveOutcome::kReadOnly;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TempNameFor(target, attempt);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      // The folder does not let a file be made in it (read-only, or not the operator's).
      if (errno == EACCES || errno == EPERM) return WriteInPlace(target, bytes);
      return SaveOutcome::kFailed;
    }
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
      // The copy cannot take the file's bits: the file itself keeps them.
      ::close(fd);
      ::unlink(temp.c_str());
      return WriteInPlace(target, bytes);
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), target.c_str()) != 0) {
      ::unlink(temp.c_str());
      return SaveOutcome::kFailed;
    }
    return SaveOutcome::kSaved;
  }
  return SaveOutcome::kFailed;
}

}  // namespace vorn
