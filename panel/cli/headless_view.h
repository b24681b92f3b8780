#pragma once
// The window as vornctl without a display sees it: every control is a remembered value,
// the graph draws nothing, and what the reader thread posts waits in a queue until the
// program's one thread (standing in for the UI thread) runs it.
//
// Threads: PostToUi from any thread; everything else on the program's thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "panel/panel_view.h"

namespace vorn::panel {

class HeadlessView : public PanelView {
 public:
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void SetChecked(int id, bool checked) override { checked_[id] = checked; }
  bool IsChecked(int id) const override;
  void Enable(int id, bool enabled) override { enabled_[id] = enabled; }
  bool IsEnabled(int id) const override;
  void SetTrackPos(int id, int pos) override { track_[id] = pos; }
  int TrackPos(int id) const override;
  void SetFocus(int) override {}
  int FocusedControl() const override { return 0; }
  void SelectAllText(int) override {}
  void GraphClear() override {}
  void GraphSetScale(double, double, double, double) override {}
  void GraphPrint(double, double, const std::string&) override {}
  void GraphLine(double, double, double, double, Rgb) override {}
  void SetStatusText(const std::string& text) override { statusText_ = text; }
  std::string StatusText() const override { return statusText_; }
  void ShowLink(const std::string& text) override { linkText_ = text; }
  std::string LinkText() const override { return linkText_; }
  // Nobody to ask: things stay as they are.
  bool AskOkCancel(const std::string&) override { return false; }
  void SetStale(int id, bool stale) override { stale_[id] = stale; }
  bool IsStale(int id) const override;
  void EndWindow(int) override {}
  void PostToUi(std::function<void()> fn) override;

  // Runs what was posted, in order.
  void RunPosted();

 private:
  std::map<int, std::string> texts_;
  std::map<int, bool> checked_;
  std::map<int, bool> enabled_;
  std::map<int, int> track_;
  std::map<int, bool> stale_;
  std::string statusText_;
  std::string linkText_;
  std::mutex postMutex_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace vorn::panel
