#pragma once
// Where a program may find a settings file it ships with, besides the current folder.
// Windows: the folder of the running .exe (a zip unpacked anywhere, or the installation
// folder). Linux: none; the programs live in /usr/bin, where no settings belong.

#include <filesystem>

namespace vorn {

// Empty where the platform has no such folder or it cannot be told.
std::filesystem::path ProgramSettingsFolder();

}  // namespace vorn
