/*
 * Implements the File menu's record and capture commands. Each asks SaveDialogs for a path with a
 * timestamped suggested name; an empty answer ends the command. It then starts or stops the
 * measurement record, or writes the capture as CSV or PNG, and reports the outcome in the status
 * bar. ToggleRecord keeps the check item in step with whether the record runs, including when the
 * reader thread stops it.
 */
#include "panel/record_menu.h"

#include <ctime>

#include "base/csv_file.h"
#include "panel/capture_export.h"
#include "panel/control_ids.h"

namespace vorn::panel {

namespace {
// "2026-12-13T07:05:09.042+01:00" -> "20261213-070509"
std::string FileStamp(std::chrono::system_clock::time_point now) {
  const std::string iso = IsoLocalTime(now);
  std::string stamp;
  // The first 19 characters hold the date and time to the second; fractions and the zone offset
  // are dropped. Digits are kept, 'T' becomes '-', and the date and time separators are removed.
  for (size_t i = 0; i < 19; ++i) {
    const char c = iso[i];
    if (c == 'T') {
      stamp += '-';
    } else if (c != '-' && c != ':') {
      stamp += c;
    }
  }
  return stamp;
}
}  // namespace

std::string SuggestedRecordName(std::chrono::system_clock::time_point now) {
  return "vorn7q-" + FileStamp(now) + ".csv";
}

std::string SuggestedCaptureName(std::chrono::system_clock::time_point now,
                                 const std::string& extension) {
  return "capture-" + FileStamp(now) + "." + extension;
}

std::string CapturePictureCaption(const PanelState& state,
                                  std::chrono::system_clock::time_point now) {
  // "2026-12-13T07:05:09..." -> "2026-12-13 07:05:09"
  std::string when = IsoLocalTime(now).substr(0, 19);
  // Position 10 is the 'T' between date and time.
  when[10] = ' ';
  return when + "  COM" + std::to_string(state.portChoice.portNumber) + "  " +
         std::to_string(state.cycleCount) + " cycles";
}

void ToggleRecord(PanelState& state, PanelView& view, SaveDialogs& dialogs) {
  if (state.record.Active()) {
    state.record.Stop();
    view.SetChecked(kRecordMenu, false);
    view.SetStatusText("Record stopped");
    return;
  }
  // Unticked before asking, so a cancelled dialog or a failed start leaves the item unticked; it
  // is ticked only once Start succeeds.
  view.SetChecked(kRecordMenu, false);
  const std::string path = dialogs.AskSaveName(
      {kRecordTitle, "CSV", "*.csv", "csv", SuggestedRecordName(std::chrono::system_clock::now()),
       /*confirmReplace=*/false});
  if (path.empty()) return;
  // A row that cannot be written is found on the reader thread: the item and the status
  // bar change on the UI thread.
  state.record.SetOnStopped([&view](const std::string& why) {
    // why is copied into the posted task, since the reader thread's string does not outlive the
    // call.
    view.PostToUi([&view, why] {
      view.SetChecked(kRecordMenu, false);
      view.SetStatusText("Record stopped: " + why);
    });
  });
  std::string why;
  if (!state.record.Start(path, why)) {
    view.SetStatusText("Record not started: " + why);
    return;
  }
  view.SetChecked(kRecordMenu, true);
  view.SetStatusText("Recording to " + path);
}

void SaveCapture(const PanelState& state, PanelView& view, SaveDialogs& dialogs) {
  if (!HasCapture(state)) return;
  const std::string path =
      dialogs.AskSaveName({kSaveCaptureTitle, "CSV", "*.csv", "csv",
                           SuggestedCaptureName(std::chrono::system_clock::now(), "csv")});
  if (path.empty()) return;
  std::string why;
  view.SetStatusText(SaveCaptureCsv(state, path, why) ? "Capture saved to " + path
                                                      : "Capture not saved: " + why);
}

void SaveCapturePicture(const PanelState& state, PanelView& view, SaveDialogs& dialogs) {
  if (!HasCapture(state)) return;
  // One time point serves both the file name and the caption, so the two show the same second.
  const auto now = std::chrono::system_clock::now();
  const std::string path = dialogs.AskSaveName(
      {kSaveCapturePictureTitle, "PNG", "*.png", "png", SuggestedCaptureName(now, "png")});
  if (path.empty()) return;
  view.SetStatusText(view.SaveGraphPicture(path, CapturePictureCaption(state, now))
                         ? "Capture picture saved to " + path
                         : "Capture picture not saved: " + path);
}

}  // namespace vorn::panel
