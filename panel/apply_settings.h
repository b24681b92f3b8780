#pragma once
// Applying a whole settings set: makes the window and the instrument agree with the
// PanelSettings texts, at window start, after Reset and after a script is opened.

#include "base/clock.h"
#include "panel/command_set.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"

namespace vorn::panel {

// Sets every track bar, box, check box and depth-unit button, enables or disables the
// dependent controls, and sends, with 100 ms after each: the depth unit, "d", "l",
// "e" + off pulses and "E" + on pulses (fish echo on) or "e" alone, "D", "L", then the
// frequency shift when it is on and "g" + stretch when the stretch is on. Rewrites
// `Depth_Units` (to "cf" when it is none of the three) and `Fish_Depth` (to the depth in
// force), and lets the next five status lines fill the bottom echo boxes.
// UI thread only; blocks it for 600 to 900 ms.
void ApplySettings(PanelSettings& settings, PanelState& state, PanelView& view,
                   CommandSet& commands, Clock& clock);

// The parts of a settings set, each a key of the settings file, in the order they are
// applied.
enum SettingPart : unsigned {
  kPartDepthUnits = 1u << 0,     // Depth_Units
  kPartBottomDepth = 1u << 1,    // Bottom_Depth
  kPartBottomLevel = 1u << 2,    // Bottom_Reply_Level
  kPartFishEcho = 1u << 3,       // Fish_Echo
  kPartFishDepth = 1u << 4,      // Fish_Depth
  kPartFishLevel = 1u << 5,      // Fish_Reply_Level
  kPartFreqShift = 1u << 6,      // Freq_Shift
  kPartPeriodStretch = 1u << 7,  // Width_Stretch
};
inline constexpr unsigned kAllSettingParts = (1u << 8) - 1;

// Only the named parts (a test plan's step), as ApplySettings does each: its controls,
// its commands, in ApplySettings' order with the same 100 ms after each. Two differences
// that a part applied on its own needs: a frequency shift or period stretch named off
// sends "fp0" or "g0" (and 100 ms), as clearing its check box does, so the unit drops
// one set earlier; and a bottom depth above the fish depth in force raises the fish to
// it ("D" after "d"), as the whole set never leaves the fish below the bottom.
void ApplySettingParts(PanelSettings& settings, unsigned parts, PanelState& state, PanelView& view,
                       CommandSet& commands, Clock& clock);

}  // namespace vorn::panel
