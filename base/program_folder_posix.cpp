/*
 * The POSIX build has no program folder, so an empty path is returned.
 */
#include "base/program_folder.h"

namespace vorn {

std::filesystem::path ProgramSettingsFolder() { return {}; }

}  // namespace vorn
