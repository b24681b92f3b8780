/*
 * Finds the running executable's folder, doubling the name buffer until the whole path fits.
 */
#include <windows.h>

#include <string>

#include "base/program_folder.h"

namespace vorn {

std::filesystem::path ProgramSettingsFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was truncated.
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);  // a long path: the name was cut
  }
}

}  // namespace vorn
