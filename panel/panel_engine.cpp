#include "panel/panel_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "base/number_text.h"
#include "panel/apply_settings.h"
#include "panel/control_ids.h"
#include "panel/settings_file.h"
#include "panel/status_line.h"
#include "serial/open_failure.h"
#include "serial/rate_recovery.h"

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
      reader_(port_, state_, view_) {
  // A line that stops taking bytes is waited for as the unit's replies are: a window's
  // clock keeps the window answering meanwhile.
  port_.SetWaitClock(clock_);
  reader_.SetStatusLineHook([this] { StatusLineHook(); });
}

PanelEngine::~PanelEngine() {
  reader_.Stop();
  port_.ClosePort();
}

bool PanelEngine::WindowStart(const StartupHooks& hooks) {
  state_.bottomEchoRefresh = kBottomEchoRefreshLines;
  state_.bottomBoxesUnreported = true;
  state_.updatingControls = 0;
  state_.portChoice.portMenuUsed = false;

  LoadStartupSettings(settings_, startupFile_);

  // The port text is the `Commport` setting; the dialog may change it.
  PortChoice& choice = state_.portChoice;
  choice.portText = hooks.portText.empty() ? settings_.Commport : hooks.portText;
  // Without a dialog a port that will not open ends the start.
  const ChoosePortFn noDialog = [](SerialPort&, PortChoice&) {
    return PortDialogEnd::kProgramEnded;
  };
  const bool portOpen =
      RunStartupPortLoop(port_, choice, hooks.choosePort ? hooks.choosePort : noDialog);
  settings_.Commport = choice.portText;
  if (!portOpen) return false;

  state_.captureBusy = false;
  reader_.Start();
  started_ = true;
  // "COM15 · starting", the boxes grey until the unit is heard.
  MoveLinkOn(LinkEvent::kReopened);
  ShowLink();

  RunStartupExchange();
  if (hooks.startPollTimer) hooks.startPollTimer();
  return true;
}

void PanelEngine::RunStartupExchange(int unitRate) {
  // The unit listens at 9600 after power-up: the settings go out at that rate, then
  // both sides move to the running rate.
  if (unitRate != kPowerUpBaud && UnitAnswersAt(unitRate, kPowerUpBaud)) {
    commands_.ChangeRate(kPowerUpBaud);
  }
  ApplySettings();
  state_.queryPending = true;
  QueryReply rate = commands_.Ask("u?");
  if (!rate.answered && UnitAnswersAt(kFastBaud, kPowerUpBaud)) {
    // Still at the rate a panel that ended without its closing exchange left it at: the
    // settings above were noise to it.
    commands_.ChangeRate(kPowerUpBaud);
    ApplySettings();
    state_.queryPending = true;
    rate = commands_.Ask("u?");
  }
  // A unit that answered the rate query listens on this opening, at the rate it is
  // brought to below, before any status line comes.
  answeredOnOpening_ = rate.answered;
  if (ReadNumber(rate.line) == kFastBaud) {
    state_.queryPending = false;
  } else {
    commands_.ChangeRate(kFastBaud);
  }
  commands_.SendCommand("s");
  // Heard from now on, as far as the link watch goes: the first poll is a second away.
  // The status bar still waits for a status line.
  lastHeardMs_ = clock_.NowMs();
  lastProbeMs_ = lastHeardMs_;
  pollOutstanding_ = false;
}

bool PanelEngine::UnitAnswersAt(int rate, int fallback) {
  if (ExchangesStopped(state_)) return false;
  // Its answer says where the unit is: a stop waits for it.
  const RateExchangeHold hold(state_);
  const RateProbe probe{[this](std::string_view text) { commands_.SendCommand(text); },
                        [this]() -> std::optional<int> {
                          const QueryReply reply = commands_.Ask("u?");
                          if (!reply.answered) return std::nullopt;
                          // Only a whole rate in range can be the one asked about.
                          const double n = ReadNumber(reply.line);
                          return n >= 0 && n <= 1e7 && n == std::floor(n) ? static_cast<int>(n)
                                                                          : -1;
                        }};
  return vorn::UnitAnswersAt(port_, clock_, rate, fallback, probe);
}

void PanelEngine::RecoverWithWindowSettings(int unitRate) {
  // What the operator set in the window is what the unit gets; the boxes keep the texts
  // the operator sees, however ApplySettings would write them.
  TakeWindowSettings(settings_, state_, view_);
  settings_.Freq_Shift[0] = state_.freqShiftEnabled ? "1" : "0";
  settings_.Width_Stretch[0] = state_.periodStretchEnabled ? "1" : "0";
  settings_.Fish_Echo[0] = state_.fishEchoEnabled ? "1" : "0";
  constexpr int kKeptBoxes[] = {kFreqShiftBox, kPeriodStretchBox, kOnPulsesBox,    kOffPulsesBox,
                                kFishDepthBox, kFishLevelBox,     kBottomDepthBox, kBottomLevelBox};
  std::string kept[std::size(kKeptBoxes)];
  for (size_t i = 0; i < std::size(kKeptBoxes); ++i) kept[i] = view_.GetText(kKeptBoxes[i]);
  RunStartupExchange(unitRate);
  for (size_t i = 0; i < std::size(kKeptBoxes); ++i) view_.SetText(kKeptBoxes[i], kept[i]);
}

void PanelEngine::Shutdown() {
  if (!started_ || shutDown_) return;
  shutDown_ = true;
  // The exchange waits for the unit's replies, so the reader must still run here. A port
  // that is closed (the device gone) has no unit to put back: nothing waits in vain.
  if (port_.IsOpen() && !port_.DeviceGone()) commands_.SetInstrumentBaud(kPowerUpBaud);
  reader_.Stop();
  port_.DrainAndClose();
}

void PanelEngine::OnPollTimer() {
  WatchLink();
  if (link_.state == LinkState::kDisconnected) return;
  if (choosingPort_) return;
  // A unit that answers has told its input frequency: the shift is counted from it.
  if (link_.state == LinkState::kAnswering && !state_.captureBusy) {
    commands_.FollowInputFrequency();
  }
  if (PollTickSendsStatusQuery(state_)) {
    pollOutstanding_ = true;
    commands_.SendCommand("m?");
  }
}

// ---- Link watch -------------------------------------------------------------------

namespace {
// A unit not heard this long is asked whether it restarted at its power-up rate, and no
// more often than this.
constexpr int kPowerCycleProbeMs = 5000;
}  // namespace

void PanelEngine::StatusLineHook() {
  // The line just handled went to the bottom depth and level boxes too when it found the
  // count below its start.
  if (state_.bottomEchoRefresh.load() < kBottomEchoRefreshLines) {
    state_.bottomBoxesUnreported = false;
  }
  // Each one: the status bar names the time of the last status line.
  view_.PostToUi([this] { OnStatusLineSeen(); });
}

void PanelEngine::OnStatusLineSeen() {
  if (link_.state == LinkState::kDisconnected || link_.state == LinkState::kPortDialog) return;
  lastHeardMs_ = clock_.NowMs();
  lastLineWall_ = std::time(nullptr);
  MoveLinkOn(LinkEvent::kStatusLine);
  ShowLink();
}

void PanelEngine::WatchLink() {
  // The port dialog has the port while it is open.
  if (!started_ || shutDown_ || choosingPort_) return;
  if (link_.state == LinkState::kDisconnected) {
    // By name each time: a ports-folder link that now names a new device is followed.
    if (!port_.OpenPort()) return;
    MoveLinkOn(LinkEvent::kReopened);
    ShowLink();
    // A pulled adapter leaves the unit at the running rate.
    RecoverWithWindowSettings(kFastBaud);
    return;
  }
  if (!port_.IsOpen() || port_.DeviceGone()) {
    port_.ClosePort();
    pollOutstanding_ = false;
    MoveLinkOn(LinkEvent::kHangUp);
    return;
  }
  const uint64_t shown = state_.statusLinesShown.load();
  if (shown != statusLinesSeen_) {
    OnStatusLineSeen();
  } else if (pollOutstanding_) {
    MoveLinkOn(LinkEvent::kPollWithoutStatus);
  }
  statusLinesSeen_ = shown;
  pollOutstanding_ = false;
  const int64_t now = clock_.NowMs();
  if (!state_.captureBusy && now - lastHeardMs_ >= kPowerCycleProbeMs &&
      now - lastProbeMs_ >= kPowerCycleProbeMs) {
    lastProbeMs_ = now;
    // Switched off and on, the unit listens at 9600 again with its power-up settings.
    if (UnitAnswersAt(kPowerUpBaud, kFastBaud)) {
      MoveLinkOn(LinkEvent::kReopened);
      RecoverWithWindowSettings(kPowerUpBaud);
    }
  }
}

void PanelEngine::MoveLinkOn(LinkEvent event, bool marked) {
  const int64_t now = std::time(nullptr);
  if (event == LinkEvent::kReopened) {
    // A new start for the status bar: nothing heard on this opening yet, and a line
    // shown before it is no sign of the unit behind it.
    openedWall_ = now;
    lastLineWall_ = 0;
    answeredOnOpening_ = false;
    linkPort_ = state_.portChoice.portNumber > 0 ? std::to_string(state_.portChoice.portNumber)
                                                 : state_.portChoice.portText;
    statusLinesSeen_ = state_.statusLinesShown.load();
  }
  const LinkState before = link_.state;
  if (MoveLink(link_, event)) {
    if (link_.state == LinkState::kDisconnected && before != LinkState::kDisconnected) {
      goneWall_ = now;
    }
    ShowLink();
    if (marked) MarkRecord(before, link_.state);
    if (linkMoved_) linkMoved_(before, link_.state);
  }
}

void PanelEngine::MarkRecord(LinkState before, LinkState after) {
  // Once the unit has been heard: before that there is no row for a marker to explain.
  const std::string text = LinkChangeText(before, after);
  if (text.empty() || state_.statusLinesShown.load() == 0 || !state_.record.Active()) return;
  state_.record.AddMarker(std::chrono::system_clock::now(), text);
}

void PanelEngine::ShowLink() {
  int64_t when = 0;
  switch (link_.state) {
    case LinkState::kAnswering:
      when = lastLineWall_;
      break;
    case LinkState::kSilent:
      when = lastLineWall_ != 0 ? lastLineWall_ : openedWall_;
      break;
    case LinkState::kDisconnected:
      when = goneWall_;
      break;
    case LinkState::kReconnecting:
    case LinkState::kPortDialog:
      break;
  }
  // Only the start-up exchange's end brings the line to its running rate, and only a
  // line at that rate carries status lines.
  view_.ShowLink(LinkStatusText(link_.state, linkPort_, kFastBaud, WallClockText(when)));
  const bool stale = LinkShowsStale(link_.state);
  for (size_t i = 0; i < kEveryStatusLineBoxes; ++i) view_.SetStale(kStatusBoxes[i], stale);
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
  if (path.empty()) return;
  if (SaveSettingsFile(settings_, state_, view_, path) == SaveOutcome::kReadOnly) {
    view_.SetStatusText(ReadOnlyText(path));
  }
}

void PanelEngine::Quit() {
  const SaveOutcome saved = SaveSettingsFile(settings_, state_, view_, startupFile_);
  // A window that closed now would take this session's settings with it unseen: the
  // operator decides, and Cancel (the default) keeps the window to save them elsewhere.
  if (saved != SaveOutcome::kSaved && !view_.AskOkCancel(NotSavedOnQuitText(startupFile_, saved))) {
    return;
  }
  view_.EndWindow(0);
}

bool PanelEngine::LeavePort() {
  // Only a unit that answered on this opening (its start-up's rate query, or a status
  // line since) is known to listen at the running rate; a silent one would only keep the
  // window waiting for replies that do not come.
  if (!started_ || !port_.IsOpen() || port_.DeviceGone()) return false;
  if (lastLineWall_ == 0 && !answeredOnOpening_) return false;
  commands_.SetInstrumentBaud(kPowerUpBaud);
  return true;
}

void PanelEngine::ChangePort(const ChoosePortFn& choosePort) {
  if (!choosePort) return;
  PortChoice& choice = state_.portChoice;
  choice.portText = settings_.Commport;
  const bool wasOpen = port_.IsOpen();
  const int before = wasOpen ? choice.portNumber : 0;
  const std::string worked = wasOpen ? linkPort_ : std::string();
  // The unit is left as a Quit leaves it, whichever port comes next: the dialog closes
  // the port, and CANCEL may come after a port that did not open.
  const bool leftAtPowerUpRate = LeavePort();
  // The dialog closes the port: the status bar says so, the boxes grey, until the port
  // it ends with has sent its first status line.
  MoveLinkOn(LinkEvent::kClosedForDialog, /*marked=*/false);
  choosingPort_ = true;
  bool refused = false;  // the last showing ended with OK, and the loop shows it again
  RunMenuPortLoop(port_, choice, [&](SerialPort& port, PortChoice& c) {
    // The Qt dialog opens the port chosen itself and stays open with the reason when it
    // does not open. A dialog that closes on OK (the Win32 one) is shown again when the
    // port did not open: the status bar, in sight under it, says why.
    if (refused) view_.SetStatusText(PortOpenFailureText(c.portText));
    const PortDialogEnd end = choosePort(port, c);
    refused = end == PortDialogEnd::kOk;
    // CANCEL goes back to the port that worked, not to one chosen and refused on the way.
    if (end == PortDialogEnd::kCancel && !worked.empty()) {
      c.portText = worked;
      CancelFromMenu(c);
    }
    return end;
  });
  choosingPort_ = false;
  if (!started_ || shutDown_) return;
  if (!port_.IsOpen()) {
    // The port that worked has gone meanwhile: tried again once a second like a pulled
    // adapter. `Commport` stays the port that last opened.
    if (!worked.empty()) choice.portText = worked;
    MoveLinkOn(LinkEvent::kHangUp);
    return;
  }
  settings_.Commport = choice.portText;
  // The unit behind the port may hold anything, or run at the rate a panel that died
  // left it at: the same exchange as a fresh start, with the window's settings. The
  // port it came from, reopened (CANCEL), has its unit at the rate it was left at.
  // A port changed by the operator is no event of the link: the record's times show the
  // gap.
  MoveLinkOn(LinkEvent::kReopened, /*marked=*/false);
  ShowLink();
  const bool samePort = choice.portNumber == before;
  // Another port has another unit behind it, measuring another sounder: its input
  // frequency is unknown until its first status line, and the shift is sent again then.
  if (!samePort) state_.inputFrequency = 0;
  RecoverWithWindowSettings(samePort && !leftAtPowerUpRate ? kFastBaud : kPowerUpBaud);
}

}  // namespace vorn::panel
