#pragma once
// The simulated unit's COMn link in a ports folder: the name under which the programs find
// it, as they find a technician's adapter (port naming of serial/port_naming.h).
//
// Not thread-safe: the simulator guards it with its own lock, as an unplug on the device
// thread removes the link while the owner thread may ask for it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn::sim {

class LinkPublisher {
 public:
  // Links portsFolder/COMn to `device`, creating the folder. An existing COMn (a
  // technician's adapter link, another simulator's) is left alone and Publish fails, with
  // `error` naming it and its target, unless `replace` is set: then the old link is put
  // back by Withdraw.
  bool Publish(const std::string& portsFolder, int port, bool replace, const std::string& device,
               std::string& error);
  // Removes the link while it still names `device`, as the by-id link of a pulled USB
  // adapter goes with it; the name stays reserved for Relink.
  void Remove(const std::string& device);
  // The adapter is back: the published COMn names `device` again.
  void Relink(const std::string& device);
  // Removes the link while it names `device`, puts back the one it replaced, and removes
  // the folders Publish made when they are empty again.
  void Withdraw(const std::string& device);
  // The published link, "" when none.
  const std::string& Link() const { return link_; }
  // What Publish had to do first, "" when nothing: a COMn link left behind by a simulator
  // that died, naming a pseudo-terminal that is gone, was replaced (sim/dead_link.h).
  const std::string& Note() const { return note_; }

 private:
  // Makes the COMn link name `device`; false if anything is in the way.
  bool MakeLink(const std::filesystem::path& at, const std::string& device);

  std::string link_;
  std::string note_;
  std::vector<std::filesystem::path> createdFolders_;  // deepest last
  std::filesystem::path publishedAt_;                  // COMn as published, kept through an unplug
  std::optional<std::filesystem::path> replacedTarget_;  // what COMn named before --replace
};

}  // namespace vorn::sim
