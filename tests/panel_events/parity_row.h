#pragma once
// The panel's parity row: one start-up file and one series of the operator's events (a
// check box, Reset, a typed depth, "Comm Port" answered Cancel, Quit) that every face of
// the panel turns into the same bytes to the unit, in the same order, and the same start-up
// file at the end. The reference is the controller's own, run with a recording face
// (ParityReference); each face's test runs the row on its window, driven by control id,
// and compares.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panel/control_ids.h"
#include "panel/panel_controller.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/scripted_face.h"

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

struct ParityOutcome {
  std::vector<std::string> unitHeard;  // without the polls
  std::string startupFile;             // as Quit left it
};

// The unit's journal without the polls ("m?"), which the window's timer sends at its own
// pace.
inline std::vector<std::string> WithoutPolls(std::vector<std::string> journal) {
  std::erase(journal, std::string("m?"));
  return journal;
}

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The row run by the controller with a recording face against the simulated test set on
// COM15 (its own ports folder).
inline ParityOutcome ParityReference() {
  SimBench bench(15);
  if (!bench.Started()) return {};
  // In the folder it runs in, as a window's program runs (Quit names the file it wrote).
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(bench.Ports().Root());
  std::ofstream(kStartupFileName, std::ios::binary) << kParityStartupFile;
  RecordingView view;
  EventClock clock;
  PanelEngine engine(view, clock);
  ScriptedFace face;
  PanelController controller(engine, face);
  PanelEvents& events = controller.Handler();
  face.choose = [](SerialPort& port, PortChoice& choice) {
    // The dialog closes the port it is shown for; Cancel goes back.
    port.ClosePort();
    CancelFromMenu(choice);
    return PortDialogEnd::kCancel;
  };
  face.inRun = [&] {
    view.SetChecked(kFishEchoCheck, !view.IsChecked(kFishEchoCheck));
    events.OnCommand(kFishEchoCheck, kClickedCode);
    events.OnCommand(kResetButton, kClickedCode);
    view.SetText(kBottomDepthBox, kParityDepth);
    view.focus = kBottomDepthBox;
    events.OnCommand(kEnterCommand, kClickedCode);
    events.OnCommand(kCommPortMenu, kClickedCode);
    events.OnCommand(kQuitButton, kClickedCode);
  };
  controller.Run();
  ParityOutcome outcome{WithoutPolls(bench.JournalAtLeast(0)), FileText(kStartupFileName)};
  std::filesystem::current_path(before);
  return outcome;
}

}  // namespace vorn::panel::testing
