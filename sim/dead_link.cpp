#include "sim/dead_link.h"

#include <system_error>

namespace vorn::sim {

namespace fs = std::filesystem;

bool IsDeadPtyLink(const fs::path& link) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return false;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec || target.string().rfind(kPtySlaveFolder, 0) != 0) return false;
  // A slave whose master was closed disappears from /dev/pts; an error other than "not
  // there" (a permission, say) is no proof that it went.
  const fs::file_status status = fs::status(target, ec);
  return status.type() == fs::file_type::not_found;
}

std::string RemoveDeadPtyLink(const fs::path& link) {
  if (!IsDeadPtyLink(link)) return {};
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec || !fs::remove(link, ec)) return {};
  return link.filename().string() + " linked to " + target.string() +
         ", which is gone (a simulator that did not end): replaced";
}

}  // namespace vorn::sim
