#include "updater/updater_controller.h"

#include <algorithm>
#include <string_view>

#include "updater/program_unit.h"
#include "updater/window_layout.h"

namespace vorn::updater {

UpdaterController::UpdaterController(UpdaterWindowView& window, Clock& clock)
    : window_(window),
      seam_(*this),
      port_(UpdaterProfile, choice_, clock),
      run_(port_, seam_, clock) {}

bool UpdaterController::Start() {
  choice_.portNumber = 0;
  choice_.portText = std::string(kInitialPortText);
  if (!RunStartupPortLoop(port_, choice_, choosePort_)) return false;
  for (std::string_view line : kStartLines) seam_.ShowStatus(std::string(line));
  return true;
}

bool UpdaterController::TakesInput() const { return !updating_ && !inPortMenu_ && !ended_; }

bool UpdaterController::MayClose() const { return !updating_ && !inPortMenu_; }

void UpdaterController::UpdatePressed() {
  // One update at a time: the sequence blocks this thread, and a click that the face's
  // clock lets through in one of its waits is not taken.
  if (!TakesInput()) return;
  updating_ = true;
  const bool completed = ProgramUnitAndLog(run_, choice_.portNumber);
  updating_ = false;
  if (completed) End(0);
}

void UpdaterController::QuitPressed() {
  if (!TakesInput()) return;
  End(0);
}

void UpdaterController::CommPortChosen() {
  if (!TakesInput()) return;
  inPortMenu_ = true;
  const std::string worked = port_.IsOpen() ? choice_.portText : std::string();
  RunMenuPortLoop(port_, choice_, [this, &worked](SerialPort& port, PortChoice& choice) {
    // A stop closes the dialog; the loop must then end instead of showing it again.
    if (Stopping()) return PortDialogEnd::kProgramEnded;
    const PortDialogEnd end = choosePort_(port, choice);
    // CANCEL goes back to the port that worked, not to one chosen on the way that a
    // dialog closing on OK left in the port text and that then failed to open.
    if (end == PortDialogEnd::kCancel && !worked.empty()) {
      choice.portText = worked;
      CancelFromMenu(choice);
    }
    return Stopping() ? PortDialogEnd::kProgramEnded : end;
  });
  inPortMenu_ = false;
  if (Stopping() && !ended_) {
    port_.ClosePort();
    End(0);
  }
}

void UpdaterController::StopRequested() {
  if (ended_) return;
  // The box or dialog that is open answers as its Cancel does.
  window_.CloseDialogs();
  // A running update or port menu loop ends itself at its next boundary.
  if (updating_ || inPortMenu_) return;
  port_.ClosePort();
  End(0);
}

void UpdaterController::End(int exitCode) {
  ended_ = true;
  window_.EndProgram(exitCode);
}

void UpdaterController::AfterWindow(bool stoppedBySignal) {
  if (stoppedBySignal) {
    port_.ClosePort();
  } else if (!ended_) {
    port_.DrainAndClose();
  }
}

// ---- What every face's view gets -----------------------------------------------------

void UpdaterController::Seam::ShowStatus(const std::string& text) { c_.window_.ShowStatus(text); }

void UpdaterController::Seam::SetProgressRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  c_.window_.SetProgressRange(minimum, maximum);
}

void UpdaterController::Seam::SetProgressPosition(int32_t position) {
  // A position outside the range shows as the nearer end of the bar: after the last page
  // the position lies past the file's end address, and the bar shows full. An empty range
  // shows an empty bar.
  c_.window_.SetProgressPosition(maximum_ <= minimum_ ? minimum_
                                                      : std::clamp(position, minimum_, maximum_));
}

Answer UpdaterController::Seam::MessageBox(const std::string& text, const std::string& title,
                                           Buttons buttons) {
  // Stopping: no box waits for a hand that is not coming (a logout, a kill, the console
  // closed), and a box the stop closed answers as its Cancel.
  const Answer stopped = buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
  if (c_.Stopping()) return stopped;
  const Answer answer = c_.window_.MessageBox(text, title, buttons);
  return c_.Stopping() ? stopped : answer;
}

std::string UpdaterController::Seam::InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) {
  if (c_.Stopping()) return {};
  std::string typed = c_.window_.InputBox(prompt, title, defaultText);
  return c_.Stopping() ? std::string() : typed;
}

std::string UpdaterController::Seam::OpenFileDialog(const FileDialogRequest& request) {
  if (c_.Stopping()) return {};
  std::string chosen = c_.window_.OpenFileDialog(request);
  return c_.Stopping() ? std::string() : chosen;
}

void UpdaterController::Seam::EndProgram(int exitCode) { c_.End(exitCode); }

}  // namespace vorn::updater
