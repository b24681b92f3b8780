#pragma once
// The console of a program that has two faces on Windows: built for the GUI subsystem
// (vornctl.exe, flash.exe: a double-click opens the window and no console) and for the
// console subsystem (vornctl.com, flash.com: what cmd.exe and PowerShell run for "flash",
// which they wait for and whose exit status they get). Either runs its command line when
// given arguments.

namespace vorn::win32 {

// For the command line of the GUI build started from a console: its output goes to the
// parent's console when the program has no standard output of its own (it has one when
// redirected to a file or a pipe). The shell does not wait for a GUI program: the .com
// beside it is the one for shells.
void UseParentConsole();

}  // namespace vorn::win32
