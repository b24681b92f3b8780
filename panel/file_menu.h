#pragma once
// The File menu: "Open File" (1115) loads a settings script into the window and the
// instrument, "Save File" (1116) writes the window's settings to one. The platform's
// file dialogs sit behind FileDialogs, so the commands run headless in tests.
//
// The dialogs never change the process's current directory: "VORN_7Q2C.ini", read at
// start-up and written by Quit without a folder, stays the file of the directory the
// program started in, whatever folders the operator visits.
//
// Threads: UI thread only.

#include <array>
#include <string>

#include "panel/panel_engine.h"

namespace vorn::panel {

// The filter list both dialogs offer, the first selected when a dialog opens.
struct FileFilter {
  const char* description;
  const char* pattern;
};
inline constexpr std::array<FileFilter, 2> kScriptFilters{{{"Script", "*.scp"}, {"INIT", "*.ini"}}};
// Added to a typed name that has none.
inline constexpr const char* kScriptExtension = "scp";
inline constexpr const char* kOpenFileTitle = "Open File";
inline constexpr const char* kSaveFileTitle = "Save File";
// Where each dialog's top-left corner goes, in pixels from the main window's top-left
// corner (both outer corners).
inline constexpr int kOpenDialogOffsetPx = 200;
inline constexpr int kSaveDialogOffsetPx = 30;

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // "Open File", starting in the current directory with no name filled in: the chosen
  // name as a full path in the file system's 8-bit encoding, "" when cancelled. The name
  // need not exist.
  virtual std::string AskOpenFileName() = 0;
  // "Save File", likewise; the operator has agreed to replace an existing file or to
  // create a new one, in a folder that exists.
  virtual std::string AskSaveFileName() = 0;
};

// Open File: when the chosen name is an existing file, the defaults, then the file,
// applied to the window and sent to the instrument. A cancel or a name that is no
// existing file changes nothing. The open port stays open: a "Commport" read here is
// used when the port is next opened.
void OpenFile(PanelEngine& engine, FileDialogs& dialogs);
// Save File: the window's settings written to the chosen name (nothing on cancel).
// Nothing is sent to the instrument.
void SaveFile(PanelEngine& engine, FileDialogs& dialogs);

}  // namespace vorn::panel
