#pragma once
// A private configuration folder for one test: XDG_CONFIG_HOME points at a fresh
// temporary folder holding vorn7q/ports, so port names never reach the machine's
// real serial ports, and XDG_STATE_HOME at its "state" folder, so the update log stays
// the test's own. Restores both variables when it ends.

#include <filesystem>
#include <optional>
#include <string>

namespace vorn::testing {

class TempPorts {
 public:
  TempPorts();
  ~TempPorts();
  TempPorts(const TempPorts&) = delete;
  TempPorts& operator=(const TempPorts&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Folder() const { return ports_; }
  // XDG_STATE_HOME's vorn7q folder (not made until a program writes there).
  std::filesystem::path StateFolder() const { return root_ / "state" / "vorn7q"; }
  // Makes COMn a link to the device; replaces an older link.
  void Link(int n, const std::string& device) const;
  void Unlink(int n) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path ports_;
  std::optional<std::string> oldXdg_;
  std::optional<std::string> oldState_;
};

// A pseudo-terminal whose master side the test holds, standing in for a raw peer.
class PtyPeer {
 public:
  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& SlavePath() const { return slave_; }
  int MasterFd() const { return master_; }
  void Write(const std::string& bytes) const;
  // Everything that arrives within timeoutMs, stopping early once `want` bytes came.
  std::string Read(int timeoutMs, size_t want = SIZE_MAX) const;
  // The input flags the program set on its side.
  unsigned PeerIflag() const;
  void CloseMaster();

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the tty alive between the program's opens
  std::string slave_;
};

}  // namespace vorn::testing
