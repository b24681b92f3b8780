#pragma once
// Steps that must run without root's right to write any file.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vorn::panel::testing {

// Root may write any file: as root `step` runs in a child process as the unprivileged user
// "nobody" (uid and gid 65534) and its result is the child's exit code, 4 when the child
// cannot become "nobody" and -1 when it did not exit; otherwise it runs here.
inline int AsNobodyWhenRoot(const std::function<int()>& step) {
  if (::geteuid() != 0) return step();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(4);
    }
    ::_exit(step());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace vorn::panel::testing
