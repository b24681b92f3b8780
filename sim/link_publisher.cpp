/*
 * Publishes the simulator's device as a COMn symbolic link in a ports folder and undoes it.
 * Publish creates the folder, recording the levels it had to make, removes a dead pty link, and
 * either refuses an existing entry or, with replace, removes the link and remembers its target
 * before MakeLink sets link_. Remove drops the link only while it still names the device and
 * clears link_ but keeps publishedAt_, so Relink can restore it. Withdraw then restores a borrowed
 * link and deletes the created folders that are empty.
 */
#include "sim/link_publisher.h"

#include "sim/dead_link.h"

namespace vorn::sim {

namespace fs = std::filesystem;

bool LinkPublisher::Publish(const std::string& portsFolder, int port, bool replace,
                            const std::string& device, std::string& error) {
  std::error_code ec;
  const fs::path folder(portsFolder);
  std::vector<fs::path> created;
  // Walks up while the path is missing, inserting at the front so the shallowest level comes
  // first: for /tmp/a/b with only /tmp present, created is [/tmp/a, /tmp/a/b]. The break stops at
  // a root, whose parent is itself.
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    created.insert(created.begin(), p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the ports folder " + folder.string();
    return false;
  }
  const fs::path link = folder / ("COM" + std::to_string(port));
  note_ = RemoveDeadPtyLink(link);
  const auto status = fs::symlink_status(link, ec);
  std::optional<fs::path> replaced;
  if (fs::exists(status)) {
    // Never clobber a real file; a link may be the technician's own adapter.
    if (!fs::is_symlink(status)) {
      error = link.string() + " exists and is not a link";
      return false;
    }
    const fs::path target = fs::read_symlink(link, ec);
    if (!replace) {
      error = link.string() + " already links to " + target.string() +
              "; not replaced (--replace borrows it and puts it back at the end)";
      return false;
    }
    replaced = target;
    fs::remove(link, ec);
  }
  if (!MakeLink(link, device)) {
    // The borrowed link was already removed, so it is recreated to leave COMn as it was.
    if (replaced) fs::create_symlink(*replaced, link, ec);
    error = "cannot make the link " + link.string();
    return false;
  }
  publishedAt_ = link;
  replacedTarget_ = replaced;
  createdFolders_.insert(createdFolders_.end(), created.begin(), created.end());
  return true;
}

void LinkPublisher::Remove(const std::string& device) {
  if (link_.empty()) return;
  std::error_code ec;
  // Compares the link's target with `device`, so a link someone else has put there meanwhile is
  // left in place.
  if (fs::is_symlink(link_, ec) && fs::read_symlink(link_, ec) == device) fs::remove(link_, ec);
  link_.clear();
}

void LinkPublisher::Relink(const std::string& device) {
  if (!publishedAt_.empty()) MakeLink(publishedAt_, device);
}

void LinkPublisher::Withdraw(const std::string& device) {
  Remove(device);
  std::error_code ec;
  if (replacedTarget_) {
    // The technician's link as it was before this run borrowed its name.
    if (!fs::exists(fs::symlink_status(publishedAt_, ec))) {
      fs::create_symlink(*replacedTarget_, publishedAt_, ec);
    }
    replacedTarget_.reset();
  }
  publishedAt_.clear();
  // A ports folder made only for this run goes again: while it exists the programs see no
  // other ports.
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) {
    if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
  }
  createdFolders_.clear();
}

bool LinkPublisher::MakeLink(const fs::path& at, const std::string& device) {
  std::error_code ec;
  // Any existing entry, even a dangling link, blocks creation; nothing is overwritten.
  if (fs::exists(fs::symlink_status(at, ec))) return false;
  fs::create_symlink(device, at, ec);
  if (ec) return false;
  link_ = at.string();
  return true;
}

}  // namespace vorn::sim
