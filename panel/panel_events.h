#pragma once
// What the main window reports to the panel's event handling. The window raises these
// only for the operator's actions (and its own timer): a change the logic makes through
// PanelView never comes back as an event.

namespace vorn::panel {

// The command identifier of the Enter key. The focused control decides what it means
// (PanelView::FocusedControl): Enter acts on the box that has the focus and never presses
// a button.
inline constexpr int kEnterCommand = 1;
// Notification code of a click on a button, a menu command, and Enter.
inline constexpr int kClickedCode = 0;

class PanelEvents {
 public:
  virtual ~PanelEvents() = default;
  // A track bar moved by the operator: every step while the thumb is dragged, the thumb
  // let go, each key step, each page step from a click beside the thumb; also when the
  // thumb stays where it was, at an end. pos is the thumb's position.
  virtual void OnTrackMoved(int id, int pos) = 0;
  // A push button, check box or option button clicked, a menu command chosen (1115,
  // 1116, 1128 to 1131), or Enter (kEnterCommand).
  virtual void OnCommand(int id, int code) = 0;
  // The window gained (true) or lost (false) activation.
  virtual void OnActivate(bool active) = 0;
  // Timer 1 ticked (PanelWindow::StartPollTimer).
  virtual void OnTimer() = 0;
};

}  // namespace vorn::panel
