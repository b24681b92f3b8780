#pragma once
// A COMn link left in the ports folder by a simulator that did not end (killed, or the
// machine went down): it names a pseudo-terminal's slave (/dev/pts/N) that no longer
// exists. Such a link stands for no device, so publishing may take the name back; a link
// to anything else (a technician's adapter, plugged in or not, another simulator's live
// pty) is never touched.

#include <filesystem>
#include <string>

namespace vorn::sim {

// The folder pseudo-terminal slaves live in.
inline constexpr const char* kPtySlaveFolder = "/dev/pts/";

// True when `link` is a symbolic link to a name in kPtySlaveFolder that does not exist.
bool IsDeadPtyLink(const std::filesystem::path& link);

// Removes `link` when IsDeadPtyLink, and returns the line that says so ("" when the link
// was left as it is):
//   COM15 linked to /dev/pts/7, which is gone (a simulator that did not end): replaced
std::string RemoveDeadPtyLink(const std::filesystem::path& link);

}  // namespace vorn::sim
