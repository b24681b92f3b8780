#pragma once
// The panel's parity row's texts (parity_row.h), also for the Win32 driver, which knows
// nothing of the simulated unit.

namespace vorn::panel::testing {

// Not the defaults: the frequency shift on at 5, fish echo off, metres, other depths.
inline constexpr const char* kParityStartupFile =
    "Commport = 15\r\n"
    "Freq_Shift =  1 , 5\r\n"
    "Width_Stretch =  0 , 0\r\n"
    "Bottom_Depth = 60\r\n"
    "Fish_Echo =  0 , 3 , 2\r\n"
    "Fish_Depth = 20\r\n"
    "Fish_Reply_Level = 40\r\n"
    "Bottom_Reply_Level = 40\r\n"
    "Depth_Units = cm\r\n";
// What is typed into the bottom depth box, and Enter.
inline constexpr const char* kParityDepth = "45";

}  // namespace vorn::panel::testing
