#pragma once
// The control panel's main window: the controls of window_layout.h built as widgets, the
// menu bar, the cycle graph and timer 1. It implements PanelView by control id and
// reports the operator's actions through PanelEvents.
//
//   PanelWindow window;           // built, not yet shown
//   window.SetEvents(&handler);   // the event handling
//   window.show();                // centred, in the foreground
//   ... the start-up (port loop with MakeChoosePort({window.ClientArea(), ...})) ...
//   int result = window.exec();   // the modal run, until EndWindow or the close box

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QTimer>
#include <map>

#include "panel/panel_events.h"
#include "panel/panel_view.h"
#include "panel/window_layout.h"
#include "serial/port_choice.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenuBar;
class QSlider;
class QStatusBar;

namespace vorn::panel {

class CycleGraph;

// The program icon: an echo over a sea floor.
QIcon ProgramIcon();

// The window's fonts, made once when the window is built and deleted with it: the 8-point
// window font that dialog units are measured in, and the three 10-point fonts.
struct PanelFonts {
  QFont window;
  QFont unitButtons;  // bold
  QFont boxes;        // regular
  QFont headings;     // bold italic
};
PanelFonts MakePanelFonts();

class PanelWindow : public QDialog, public PanelView {
 public:
  explicit PanelWindow(PanelEvents* events = nullptr);
  ~PanelWindow() override;

  void SetEvents(PanelEvents* events) { events_ = events; }
  // Timer 1. Stopping and restarting around each tick is the event handling's job.
  void StartPollTimer(int periodMs);
  void StopPollTimer();
  bool PollTimerActive() const { return pollTimer_.isActive(); }

  // The area below the menu bar that dialog units are counted from; the port dialog's
  // owner.
  QWidget* ClientArea() const { return client_; }
  // The port selection dialog for the start-up and "Comm Port" loops, owned by this
  // window at the panel's offset. endProgram observes the end of the program (failure
  // box or CANCEL at start-up); empty ends the process at once with the code.
  ChoosePortFn PortDialog(std::function<void(int exitCode)> endProgram = {}) const;
  QWidget* Control(int id) const;
  QMenuBar* MenuBar() const { return menuBar_; }
  QStatusBar* StatusBar() const { return statusBar_; }
  // A menu command by its id, nullptr for none.
  QAction* MenuAction(int id) const;
  CycleGraph* Graph() const { return graph_; }
  const PanelFonts& Fonts() const { return fonts_; }

  VORN_PANEL_VIEW_OVERRIDES

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenu();
  // The widgets of the control table (window_layout.h), each wired to the events.
  void BuildControls();
  QWidget* NewControl(const PanelControlSpec& row);
  void WireButton(QAbstractButton* button, PanelControlKind kind, int id);
  QSlider* NewTrackBar(const PanelControlSpec& row);
  const QFont& FontFor(FontRole role) const;

  PanelEvents* events_ = nullptr;
  PanelFonts fonts_;
  QMenuBar* menuBar_ = nullptr;
  std::map<int, QAction*> menuActions_;
  QWidget* client_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* linkLabel_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  CycleGraph* graph_ = nullptr;
  std::map<int, QWidget*> controls_;
  QTimer pollTimer_;
  bool placed_ = false;
};

}  // namespace vorn::panel
