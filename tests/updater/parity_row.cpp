#include "tests/updater/parity_row.h"

#include "tests/support/temp_ports.h"
#include "tests/updater/updater_rig.h"
#include "updater/updater_controller.h"

namespace vorn::updater::testing {

namespace {

// The recording window, keeping the status list as the box finds it.
struct ParityView : RecordingView {
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override {
    linesAtBox = statusLines;
    return RecordingView::MessageBox(text, title, buttons);
  }
  std::vector<std::string> linesAtBox;
};

}  // namespace

ParityOutcome ParityReference() {
  sim::Options options;
  options.model = sim::Model::TwoC;
  sim::Simulator sim(options);
  ParityOutcome outcome;
  if (!sim.Start()) return outcome;
  PrepareParityUnit(sim);
  vorn::testing::TempPorts ports;
  ports.Link(4, sim.DevicePath());
  ScopedEmptyFolder folder;
  RecordingClock clock(1);
  ParityView view;
  UpdaterController controller(view, clock);
  // CANCEL, as both faces' dialogs end in menu mode: the port closed while it shows.
  controller.SetChoosePort([](SerialPort& port, PortChoice& choice) {
    port.ClosePort();
    CancelFromMenu(choice);
    return PortDialogEnd::kCancel;
  });
  if (!controller.Start()) return outcome;
  controller.CommPortChosen();
  controller.UpdatePressed();  // the file dialog answers Cancel, the box OK
  outcome.requests = sim.JournalTexts();
  outcome.lines = view.linesAtBox;
  if (view.boxes.size() == 1) {
    outcome.boxTitle = view.boxes[0].title;
    for (char c : view.boxes[0].text) {
      if (c != '\r') outcome.boxText += c;
    }
  }
  return outcome;
}

}  // namespace vorn::updater::testing
