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

}  // namespace vorn::panel
