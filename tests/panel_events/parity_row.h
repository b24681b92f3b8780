#pragma once
// The panel's parity row: one start-up file and one series of the operator's events (a
// check box, Reset, a typed depth, "Comm Port" answered Cancel, Quit) that every face of
// the panel turns into the same bytes to the unit, in the same order, and the same start-up
// file at the end (a status line comes before Quit, so that the bottom boxes show what
// the unit reports). The reference is the controller's own, run with a recording face
// (ParityReference); each face's test runs the row on its window, driven by control id,
// and compares.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "panel/control_ids.h"
#include "panel/panel_controller.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/parity_texts.h"
#include "tests/panel_events/scripted_face.h"

namespace vorn::panel::testing {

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
  // Each step as the operator takes it; the row ends with a status line before Quit.
  face.inRun = [&] {
    view.SetChecked(kFishEchoCheck, !view.IsChecked(kFishEchoCheck));
    events.OnCommand(kFishEchoCheck, kClickedCode);
    events.OnCommand(kResetButton, kClickedCode);
    view.SetText(kBottomDepthBox, kParityDepth);
    view.focus = kBottomDepthBox;
    events.OnCommand(kEnterCommand, kClickedCode);
    events.OnCommand(kCommPortMenu, kClickedCode);
    // A status line on the port that worked before Quit: the bottom boxes then show what
    // the unit reports, as in every face's row.
    view.SetText(kInputFrequencyBox, "");
    events.OnTimer();
    for (int i = 0; i < 300 && view.GetText(kInputFrequencyBox).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      view.RunPosted();
    }
    events.OnCommand(kQuitButton, kClickedCode);
  };
  controller.Run();
  ParityOutcome outcome{WithoutPolls(bench.JournalAtLeast(0)), FileText(kStartupFileName)};
  std::filesystem::current_path(before);
  return outcome;
}

}  // namespace vorn::panel::testing
