#include "panel/panel_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "panel/apply_settings.h"
#include "panel/control_ids.h"
#include "panel/settings_file.h"

namespace vorn::panel {

const std::array<DepthUnit, 3> kDepthUnits = {{
    // command  label           option button
    {"cf", "Depth Ft   ", kFeetOption},
    {"cF", "Depth Fath", kFathomsOption},
    {"cm", "Depth Mtrs", kMetersOption},
}};

const DepthUnit* FindDepthUnit(std::string_view command) {
  for (const DepthUnit& unit : kDepthUnits) {
    if (command == unit.command) return &unit;
  }
  return nullptr;
}

// ---- Start-up and shutdown --------------------------------------------------------

PanelEngine::PanelEngine(PanelView& view, Clock& clock, std::string startupFile)
    : view_(view),
      clock_(clock),
      startupFile_(std::move(startupFile)),
      // The port's own time-outs are real time on the line, whatever clock paces us.
      port_(PanelProfile, state_.portChoice, SystemClock()),
      commands_(port_, state_, clock_),
      reader_(port_, state_, view_) {}

PanelEngine::~PanelEngine() {
  reader_.Stop();
  port_.ClosePort();
}

bool PanelEngine::WindowStart(const StartupHooks& hooks) {
  state_.bottomEchoRefresh = 5;
  state_.updatingControls = 0;
  state_.portChoice.portMenuUsed = false;

  LoadStartupSettings(settings_, startupFile_);

  // The port text is the `Commport` setting; the dialog may change it.
  PortChoice& choice = state_.portChoice;
  choice.portText = settings_.Commport;
  // Without a dialog a port that will not open ends the start.
  const ChoosePortFn noDialog = [](SerialPort&, PortChoice&) {
    return PortDialogEnd::kProgramEnded;
  };
  const bool portOpen =
      RunStartupPortLoop(port_, choice, hooks.choosePort ? hooks.choosePort : noDialog);
  settings_.Commport = choice.portText;
  if (!portOpen) return false;

  state_.captureBusy = 0;
  reader_.Start();
  started_ = true;

  // The unit listens at 9600 after power-up: the settings go out at that rate, then
  // both sides move to the running rate.
  ApplySettings();
  commands_.SetInstrumentBaud(kInstrumentBaud);
  if (hooks.startPollTimer) hooks.startPollTimer();
  commands_.SendCommand("s");
  return true;
}

void PanelEngine::Shutdown() {
  if (!started_ || shutDown_) return;
  shutDown_ = true;
  // The exchange waits for the unit's replies, so the reader must still run here.
  commands_.SetInstrumentBaud(kPowerUpBaud);
  reader_.Stop();
  port_.DrainAndClose();
}

void PanelEngine::OnPollTimer() {
  if (PollTickSendsStatusQuery(state_)) commands_.SendCommand("m?");
}

void PanelEngine::ApplySettings() {
  panel::ApplySettings(settings_, state_, view_, commands_, clock_);
}

void PanelEngine::Reset() {
  LoadDefaults(settings_);
  ApplySettings();
}

bool PanelEngine::OpenScript(const std::string& path) {
  // Only an existing file: no wildcard pattern, drive name or folder.
  if (path.empty() || path.find_first_of("*?") != std::string::npos || path.back() == ':') {
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  LoadDefaults(settings_);
  LoadSettingsFile(settings_, path);
  ApplySettings();
  return true;
}

void PanelEngine::SaveScript(const std::string& path) {
  if (!path.empty()) SaveSettingsFile(settings_, state_, view_, path);
}

void PanelEngine::Quit() {
  SaveSettingsFile(settings_, state_, view_, startupFile_);
  view_.EndWindow(0);
}

void PanelEngine::ChangePort(const ChoosePortFn& choosePort) {
  if (!choosePort) return;
  PortChoice& choice = state_.portChoice;
  choice.portText = settings_.Commport;
  RunMenuPortLoop(port_, choice, choosePort);
  settings_.Commport = choice.portText;
}

}  // namespace vorn::panel
