#pragma once
// How the link opens a device; shared by OpenPort and the port probe.
#include <string>

namespace vorn {

// Read/write, no controlling tty, existing character devices only, exclusive against
// later opens of the tty (TIOCEXCL) and against any other opener, root included
// (flock). Returns the descriptor, or -1.
int OpenExclusive(const std::string& path);
void CloseExclusive(int fd);

}  // namespace vorn
