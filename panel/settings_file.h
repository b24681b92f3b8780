#pragma once
// Settings scripts ("*.scp") and the start-up file "VORN_7Q2C.ini": one format, 15 lines
// ending in CR LF, read back key by key.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/file_replace.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"

namespace vorn::panel {

// Every value to its default text, `Commport` included. Touches neither port nor window.
void LoadDefaults(PanelSettings& settings);

// The most of a settings file that is read: its 15 lines never need more than a few
// hundred bytes, so a wrong file chosen in Open File (a firmware image, a log) is read
// only this far and cannot stall the window.
inline constexpr size_t kMaxSettingsFileBytes = 64 * 1024;

// Reads a script into `settings` (callers load the defaults first). `LastFileLoaded`
// takes the name even when the file cannot be opened; nothing is reported. Only the
// first kMaxSettingsFileBytes of the file are read.
//   - A line ends at CR (an LF right after it belongs to it) or at a lone LF; a byte
//     0x1A ends the file.
//   - A key counts wherever it occurs in the part of a line before its first "=" (the
//     whole line when there is none), with exact case; keys are tried in the order of
//     the file format, and each matching key except the two file names replaces the
//     line with its value text for the keys after it.
//   - A value is stored as text only when it passes its key's test; later lines win.
void LoadSettingsFile(PanelSettings& settings, const std::string& name);
// The same reading, from the file's bytes.
void ReadSettingsText(PanelSettings& settings, std::string_view content);

// The 15 lines as SaveSettingsFile writes them, with the three switches as given.
std::string SettingsFileText(const PanelSettings& settings, bool freqShiftOn, bool periodStretchOn,
                             bool fishEchoOn);

// Copies the window into the settings: the texts of the eight value boxes, and the three
// check states into `state`'s switches (the settings' switch texts stay). The bottom
// depth and level boxes, which status lines fill, are taken only once a status line has
// filled them in this run (`bottomBoxesUnreported`), and never when they hold no number:
// the settings keep their values (the file's, or the operator's last) otherwise.
// The frequency shift's text box takes the box's text as it is, with one exception: the
// box shows only the size of a shift typed with Enter (-7 shows 7) while its track bar
// stands at the signed value; such a box is taken as the track bar's value, written plain
// ("-7"), so that the file and the unit get the shift the way it was set.
void TakeWindowSettings(PanelSettings& settings, PanelState& state, const PanelView& view);

// The frequency shift in percent as the window holds it, rounded, not limited: the number
// in its text box, signed as its track bar when the box shows the size of a negative
// shift.
int FreqShiftInWindow(const PanelView& view);

// What a save came to.
using vorn::SaveOutcome;

// TakeWindowSettings, then writes the 15 lines to `name`. `LastFileSaved` becomes `name`.
// The file is written under a temporary name in the same folder and renamed over `name`,
// so a failed write leaves the old file whole. A symbolic link is written through to its
// target and stays a link, the file keeps its permission bits, and a folder that refuses
// the temporary file gets the file written in place. A file the user may not write is
// left as it is (kReadOnly): a rename would otherwise replace it.
SaveOutcome SaveSettingsFile(PanelSettings& settings, PanelState& state, const PanelView& view,
                             const std::string& name);

// The status bar's word on a file that was not saved because it is read-only:
// "<file name> is read-only: not saved".
std::string ReadOnlyText(const std::string& name);
// The question Quit asks when the start-up file was not saved:
// "VORN_7Q2C.ini is read-only: the settings of this session are not saved." (or "... could
// not be written: ..." for a write that failed).
std::string NotSavedOnQuitText(const std::string& name, SaveOutcome outcome);

// A box's text as it is saved: from its start to the end of the number it starts with,
// blanks before the number kept as the box shows them; anything after the number (which
// could name another key or move the fields after it) is dropped. "" when the text does
// not start with a number.
std::string SavedBoxText(std::string_view text);

// The defaults, then `startupFile` if it exists.
void LoadStartupSettings(PanelSettings& settings, const std::string& startupFile);

}  // namespace vorn::panel
