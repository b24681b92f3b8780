#pragma once
// The File menu's commands that keep measurements as files:
//   "Record Measurements..." (1129), a check item: ticked, each status line that fills
//     the boxes is appended to a CSV file (panel/measurement_record.h); unticked, the
//     record stops. A row that cannot be written (a full disk) stops the record, unticks
//     the item and says why in the status bar; the panel goes on.
//   "Save Capture..." (1130): the last capture as CSV (panel/capture_export.h).
//   "Save Capture Picture..." (1131): the cycle graph as the window draws it, as PNG.
// The two capture items are enabled once a capture has been drawn.
//
// Threads: UI thread; the record's rows are written on the reader thread.

#include <chrono>
#include <string>

#include "panel/panel_state.h"
#include "panel/panel_view.h"

namespace vorn::panel {

// A save dialog's settings. The dialog starts in the current folder with the suggested
// name filled in and never changes the current folder.
struct SaveRequest {
  const char* title;
  const char* filterDescription;
  const char* pattern;    // "*.csv"
  const char* extension;  // added to a name typed without one, without the dot
  std::string suggestedName;
  // The record appends, so choosing an existing file is no question there.
  bool confirmReplace = true;
};

class SaveDialogs {
 public:
  virtual ~SaveDialogs() = default;
  // The chosen name as a path in the file system's encoding, "" when cancelled.
  virtual std::string AskSaveName(const SaveRequest& request) = 0;
};

inline constexpr const char* kRecordTitle = "Record Measurements";
inline constexpr const char* kSaveCaptureTitle = "Save Capture";
inline constexpr const char* kSaveCapturePictureTitle = "Save Capture Picture";

// "vorn7q-YYYYMMDD-HHMMSS.csv" in local time.
std::string SuggestedRecordName(std::chrono::system_clock::time_point now);
// "capture-YYYYMMDD-HHMMSS.<extension>" in local time.
std::string SuggestedCaptureName(std::chrono::system_clock::time_point now,
                                 const std::string& extension);
// The line under a saved capture picture: local date and time, port, cycles
// ("2026-12-13 12:54:19  COM15  2500 cycles").
std::string CapturePictureCaption(const PanelState& state,
                                  std::chrono::system_clock::time_point now);

// "Record Measurements...": stops a running record, else asks for a file and starts one.
void ToggleRecord(PanelState& state, PanelView& view, SaveDialogs& dialogs);
// "Save Capture..." and "Save Capture Picture...": ask for a file and write the capture.
void SaveCapture(const PanelState& state, PanelView& view, SaveDialogs& dialogs);
void SaveCapturePicture(const PanelState& state, PanelView& view, SaveDialogs& dialogs);

}  // namespace vorn::panel
