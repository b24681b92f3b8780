// The settings reader against arbitrary bytes, and the round trip the File menu makes:
// what a file read gives, shown in the window and saved as a script, reads back equal.
//
// Input: the file's bytes; after the last NUL byte (when there is one) the name of the
// folder the script is saved in, so folder names take part (the saved name goes into
// the file's "LastFileSaved" line).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/number_text.h"
#include "panel/panel_state.h"
#include "panel/settings_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/panel/recording_view.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn::panel;
using vorn::fuzz::Require;

// tmpfs when there is one: every input saves a file, with its fsync.
fs::path Root() {
  static const fs::path root = [] {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("vorn7q-settings-fuzz-" + std::to_string(::getpid()));
  }();
  return root;
}

// A folder name as a file dialog can give it: one path component, no line end or 0x1A
// (they would end the "LastFileSaved" line), no blank at its end (values are trimmed).
std::string FolderName(std::string_view bytes) {
  std::string name;
  for (char c : bytes) {
    if (c != '/' && c != '\r' && c != '\n' && c != 0x1A && c != '\0') name += c;
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.empty() || name == "." || name == ".." || name.size() > 200) name = "scripts";
  return name;
}

// The settings as the panel uses them, as key = value lines to compare and to show
// what differs: the numbers the values read as, the switches, unit and names as text.
// (A quoted value holding a comma is saved without its quotes and reads back cut at the
// comma: the same number, so the same setting.)
std::string Listing(const PanelSettings& s) {
  std::string text;
  auto add = [&text](const char* key, const std::string& value) {
    text += std::string(key) + " = [" + value + "]\n";
  };
  auto number = [&add](const char* key, const std::string& value) {
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.17g", vorn::ReadNumber(value));
    add(key, digits);
  };
  number("Commport", s.Commport);
  add("Freq_Shift", s.Freq_Shift[0]);
  number("Freq_Shift", s.Freq_Shift[1]);
  add("Width_Stretch", s.Width_Stretch[0]);
  number("Width_Stretch", s.Width_Stretch[1]);
  add("Fish_Echo", s.Fish_Echo[0]);
  number("Fish_Echo", s.Fish_Echo[1]);
  number("Fish_Echo", s.Fish_Echo[2]);
  number("Fish_Depth", s.Fish_Depth);
  number("Fish_Reply_Level", s.Fish_Reply_Level);
  number("Bottom_Depth", s.Bottom_Depth);
  number("Bottom_Reply_Level", s.Bottom_Reply_Level);
  add("Depth_Units", s.Depth_Units);
  add("LastFileLoaded", s.LastFileLoaded);
  add("LastFileSaved", s.LastFileSaved);
  return text;
}

void RequireEqual(const PanelSettings& got, const PanelSettings& expected, const char* what) {
  const std::string a = Listing(got), b = Listing(expected);
  if (a != b) {
    std::fprintf(stderr, "expected:\n");
    std::fwrite(b.data(), 1, b.size(), stderr);
    std::fprintf(stderr, "got:\n");
    std::fwrite(a.data(), 1, a.size(), stderr);
  }
  Require(a == b, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.rfind('\0');
  const std::string_view content = nul == std::string_view::npos ? input : input.substr(0, nul);
  const std::string folderName =
      FolderName(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  PanelSettings read;
  LoadDefaults(read);
  ReadSettingsText(read, content);

  // The window as the read settings leave it (the switches on where the file said 1).
  vorn::panel::testing::RecordingView view;
  vorn::panel::testing::ShowInWindow(read, view, read.Freq_Shift[0] == "1",
                                     read.Width_Stretch[0] == "1", read.Fish_Echo[0] == "1");

  const fs::path folder = Root() / folderName;
  std::error_code ec;
  fs::create_directories(folder, ec);
  Require(!ec, "the folder can be made");
  const std::string name = (folder / "test.scp").string();

  PanelSettings saved = read;
  PanelState state;
  SaveSettingsFile(saved, state, view, name);
  PanelSettings reloaded;
  LoadDefaults(reloaded);
  LoadSettingsFile(reloaded, name);
  fs::remove_all(Root(), ec);

  PanelSettings expected = read;
  expected.LastFileSaved = name;
  RequireEqual(saved, expected, "saving keeps the settings and takes the name");
  RequireEqual(reloaded, expected, "a saved file reads back equal");
  return 0;
}
