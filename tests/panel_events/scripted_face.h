#pragma once
// A face of the panel for tests of its controller: it records what the controller asks of
// it, runs the test's own steps as the window's run and as the port dialog, and ends the
// process by throwing EndedNow. With it, a clock whose next pause runs one event inside
// its wait, as a window clock runs the window's events.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "panel/panel_controller.h"

namespace vorn::panel::testing {

// What a face's EndProcessNow does in a test: the run is left by this.
struct EndedNow {};

// A clock whose next pause (armed) runs one event "inside the wait", as a window clock
// runs the window's events then; RunningEvents says so meanwhile.
class EventClock final : public Clock {
 public:
  void SleepMs(int ms) override {
    if (ms > 0 && armed) {
      std::function<void()> event = std::move(armed);
      armed = nullptr;
      ++depth_;
      event();
      --depth_;
    }
    SystemClock().SleepMs(ms);
  }
  int64_t NowMs() override { return SystemClock().NowMs(); }
  bool RunningEvents() const override { return depth_ > 0; }
  std::function<void()> armed;

 private:
  int depth_ = 0;
};

class NoFileDialogs final : public FileDialogs, public SaveDialogs {
 public:
  std::string AskOpenFileName() override { return {}; }
  std::string AskSaveFileName() override { return {}; }
  std::string AskSaveName(const SaveRequest&) override { return {}; }
};

class ScriptedFace final : public PanelFace {
 public:
  void SetEvents(PanelEvents* events) override { log.push_back(events ? "events" : "no events"); }
  void ShowWindow() override { log.push_back("show"); }
  void StartPollTimer(int periodMs) override { log.push_back("timer " + std::to_string(periodMs)); }
  void StopPollTimer() override { log.push_back("timer off"); }
  void RunWindow() override {
    log.push_back("run");
    if (inRun) inRun();
  }
  bool WindowOpen() const override { return true; }
  bool WindowOnTop() const override { return onTop; }
  PortDialogEnd ChoosePort(SerialPort& port, PortChoice& choice) override {
    log.push_back("port dialog");
    return choose ? choose(port, choice) : PortDialogEnd::kProgramEnded;
  }
  FileDialogs& ScriptDialogs() override { return files_; }
  SaveDialogs& RecordDialogs() override { return files_; }
  void EndByStopSignal() override { log.push_back("end by signal"); }
  [[noreturn]] void EndProcessNow() override {
    log.push_back("end now");
    throw EndedNow{};
  }

  std::vector<std::string> log;
  bool onTop = true;
  std::function<void()> inRun;
  std::function<PortDialogEnd(SerialPort&, PortChoice&)> choose;

 private:
  NoFileDialogs files_;
};

}  // namespace vorn::panel::testing
