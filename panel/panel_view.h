#pragma once
// What the panel's logic needs of its window, addressed by control id. The Qt window
// implements it; tests may use the real window offscreen or a recording view.
//
// Threads: every call is made on the UI thread, except PostToUi, which the reader
// thread uses to hand box texts over to the UI thread's event queue.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace vorn::panel {

struct Rgb {
  uint8_t r, g, b;
};

class PanelView {
 public:
  virtual ~PanelView() = default;

  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string GetText(int id) const = 0;
  // Check boxes, option buttons and check items of the menu (by command id).
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  // Track bars (their ranges are the window's own). Setting a position from the logic
  // raises no movement event.
  virtual void SetTrackPos(int id, int pos) = 0;
  virtual int TrackPos(int id) const = 0;
  virtual void SetFocus(int id) = 0;
  // Id of the control with the keyboard focus, 0 when none of ours has it.
  virtual int FocusedControl() const = 0;
  // Selects the whole text of a box.
  virtual void SelectAllText(int id) = 0;

  // The cycle graph (kCycleGraph). A scale maps the graph's left/right edges to
  // xLeft/xRight and its top/bottom edges to yTop/yBottom; drawing uses the last one.
  virtual void GraphClear() = 0;
  virtual void GraphSetScale(double xLeft, double yTop, double xRight, double yBottom) = 0;
  // Text with its top-left corner at (x, y), default font and colour.
  virtual void GraphPrint(double x, double y, const std::string& text) = 0;
  // A one-pixel line.
  virtual void GraphLine(double x1, double y1, double x2, double y2, Rgb colour) = 0;
  // The graph as drawn, with `caption` as one line of text under it, written to `path` as
  // a PNG picture; false when there is no picture to write or it could not be written.
  virtual bool SaveGraphPicture(const std::string& /*path*/, const std::string& /*caption*/) {
    return false;
  }

  // The status bar's message part ("" leaves it empty): what the last action came to
  // (a record, a capture, a save) or why it came to nothing. A message never hides the
  // link part.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string StatusText() const = 0;
  // The status bar's permanent link part: which port, and whether and when the unit was
  // last heard ("COM15 · 115200 · last line 12:54:19"; link_state.h lists them all).
  // Always shown beside the message part; a window on Win32 makes these two parts of its
  // status bar.
  virtual void ShowLink(const std::string& text) = 0;
  virtual std::string LinkText() const = 0;
  // A question with OK and Cancel, Cancel the default (Enter or Escape leave things as
  // they are); true when the operator chose OK. The Quit of a session whose settings
  // cannot be saved asks it.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // A box the unit fills, shown as stale (greyed) or current. Its text is kept.
  virtual void SetStale(int id, bool stale) = 0;
  virtual bool IsStale(int id) const = 0;

  // Ends the window's run with a result; shutdown follows.
  virtual void EndWindow(int result) = 0;

  // Runs fn on the UI thread from its event queue; never waits for it. Safe to call
  // from any thread.
  virtual void PostToUi(std::function<void()> fn) = 0;
};

// Every member of PanelView, declared for a window that implements them all (each face's
// window does): a member added here reaches every window as one declaration.
#define VORN_PANEL_VIEW_OVERRIDES                                                        \
  void SetText(int id, const std::string& text) override;                                \
  std::string GetText(int id) const override;                                            \
  void SetChecked(int id, bool checked) override;                                        \
  bool IsChecked(int id) const override;                                                 \
  void Enable(int id, bool enabled) override;                                            \
  bool IsEnabled(int id) const override;                                                 \
  void SetTrackPos(int id, int pos) override;                                            \
  int TrackPos(int id) const override;                                                   \
  void SetFocus(int id) override;                                                        \
  int FocusedControl() const override;                                                   \
  void SelectAllText(int id) override;                                                   \
  void GraphClear() override;                                                            \
  void GraphSetScale(double xLeft, double yTop, double xRight, double yBottom) override; \
  void GraphPrint(double x, double y, const std::string& text) override;                 \
  void GraphLine(double x1, double y1, double x2, double y2, Rgb colour) override;       \
  bool SaveGraphPicture(const std::string& path, const std::string& caption) override;   \
  void SetStatusText(const std::string& text) override;                                  \
  std::string StatusText() const override;                                               \
  void ShowLink(const std::string& text) override;                                       \
  std::string LinkText() const override;                                                 \
  bool AskOkCancel(const std::string& text) override;                                    \
  void SetStale(int id, bool stale) override;                                            \
  bool IsStale(int id) const override;                                                   \
  void EndWindow(int result) override;                                                   \
  void PostToUi(std::function<void()> fn) override;

// Enables or disables each of the controls.
inline void EnableControls(PanelView& view, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) view.Enable(id, enabled);
}

}  // namespace vorn::panel
