#pragma once
// A headless PanelView: remembers what the logic wrote into each control and queues what
// the reader thread posts until the test, standing in for the UI thread, runs it.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "panel/control_ids.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"

namespace vorn::panel::testing {

class RecordingView : public PanelView {
 public:
  void SetText(int id, const std::string& text) override {
    texts[id] = text;
    textWrites.emplace_back(id, text);
  }
  std::string GetText(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string{} : it->second;
  }
  void SetChecked(int id, bool on) override { checked[id] = on; }
  bool IsChecked(int id) const override {
    auto it = checked.find(id);
    return it != checked.end() && it->second;
  }
  void Enable(int id, bool on) override { enabled[id] = on; }
  bool IsEnabled(int id) const override {
    auto it = enabled.find(id);
    return it == enabled.end() || it->second;
  }
  void SetTrackPos(int id, int pos) override { track[id] = pos; }
  int TrackPos(int id) const override {
    auto it = track.find(id);
    return it == track.end() ? 0 : it->second;
  }
  void SetFocus(int id) override { focus = id; }
  int FocusedControl() const override { return focus; }
  void SelectAllText(int id) override { selected = id; }
  void GraphClear() override { graph.push_back("clear"); }
  void GraphSetScale(double, double, double, double) override { graph.push_back("scale"); }
  void GraphPrint(double, double, const std::string& text) override { graph.push_back(text); }
  void GraphLine(double, double, double, double, Rgb) override { graph.push_back("line"); }
  void EndWindow(int result) override { endResult = result; }
  void SetStatusText(const std::string& text) override {
    statusText = text;
    statusTexts.push_back(text);
  }
  std::string StatusText() const override { return statusText; }
  void ShowLink(const std::string& text) override {
    linkText = text;
    linkTexts.push_back(text);
  }
  std::string LinkText() const override { return linkText; }
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    return answerOk;
  }
  void SetStale(int id, bool on) override { stale[id] = on; }
  bool IsStale(int id) const override {
    auto it = stale.find(id);
    return it != stale.end() && it->second;
  }

  void PostToUi(std::function<void()> fn) override {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
  }
  size_t PostedCount() const {
    std::lock_guard lock(postMutex_);
    return posted_.size();
  }
  // Runs what the reader posted, in order, on the calling (test) thread.
  size_t RunPosted() {
    std::deque<std::function<void()>> run;
    {
      std::lock_guard lock(postMutex_);
      run.swap(posted_);
    }
    for (auto& fn : run) fn();
    return run.size();
  }

  std::map<int, std::string> texts;
  std::vector<std::pair<int, std::string>> textWrites;
  std::map<int, bool> checked;
  std::map<int, bool> enabled;
  std::map<int, int> track;
  std::vector<std::string> graph;
  std::string statusText;
  std::vector<std::string> statusTexts;  // every text the status bar was given, in order
  std::string linkText;
  std::vector<std::string> linkTexts;  // every text of the link part, in order
  std::vector<std::string> questions;  // every OK/Cancel question, in order
  bool answerOk = false;               // the answer to them
  std::map<int, bool> stale;
  int focus = 0;
  int selected = 0;
  int endResult = -1;

 private:
  mutable std::mutex postMutex_;
  std::deque<std::function<void()>> posted_;
};

// Records every pause the logic makes; sleeps for real only when asked to.
class RecordingClock : public Clock {
 public:
  explicit RecordingClock(bool realSleep) : realSleep_(realSleep) {}
  void SleepMs(int ms) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(ms);
    }
    if (realSleep_) SystemClock().SleepMs(ms);
  }
  int64_t NowMs() override { return SystemClock().NowMs(); }
  std::vector<int> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
  }

 private:
  bool realSleep_;
  mutable std::mutex mutex_;
  std::vector<int> sleeps_;
};

// The window as ApplySettings leaves it for `s`: the three switches as given, the boxes
// with the settings' texts (the bottom echo boxes as the instrument last reported them).
inline void ShowInWindow(const PanelSettings& s, RecordingView& view, bool shift, bool stretch,
                         bool fish) {
  view.SetChecked(kFreqShiftCheck, shift);
  view.SetChecked(kPeriodStretchCheck, stretch);
  view.SetChecked(kFishEchoCheck, fish);
  view.SetText(kFreqShiftBox, s.Freq_Shift[1]);
  view.SetText(kPeriodStretchBox, s.Width_Stretch[1]);
  view.SetText(kOnPulsesBox, s.Fish_Echo[1]);
  view.SetText(kOffPulsesBox, s.Fish_Echo[2]);
  view.SetText(kFishDepthBox, s.Fish_Depth);
  view.SetText(kFishLevelBox, s.Fish_Reply_Level);
  view.SetText(kBottomDepthBox, s.Bottom_Depth);
  view.SetText(kBottomLevelBox, s.Bottom_Reply_Level);
}

}  // namespace vorn::panel::testing
