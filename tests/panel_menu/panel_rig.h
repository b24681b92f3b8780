#pragma once
// The control panel as the program assembles it: the real window offscreen, the engine,
// the event handling with the capture and File menu hooks, against the simulated test
// set on COM15 over a pty. Also a driver for the modal dialogs a test opens.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/file_menu.h"
#include "panel/panel_engine.h"
#include "panel/plan_menu.h"
#include "panel/qt/panel_window.h"
#include "panel/qt/plan_dialog.h"
#include "panel/qt/script_file_dialogs.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/handler_bench.h"
#include "ui/qt/dialog_units.h"

namespace vorn::panel::testing {

// The window as the logic's view, with the graph operations also written down.
class GraphRecorder : public PanelView {
 public:
  struct Call {
    std::string op;  // "clear", "scale", "print", "line"
    double a = 0, b = 0, c = 0, d = 0;
    std::string text{};
    Rgb colour{};
  };

  explicit GraphRecorder(PanelWindow& window) : w_(window) {}

  void SetText(int id, const std::string& text) override { w_.SetText(id, text); }
  std::string GetText(int id) const override { return w_.GetText(id); }
  void SetChecked(int id, bool checked) override { w_.SetChecked(id, checked); }
  bool IsChecked(int id) const override { return w_.IsChecked(id); }
  void Enable(int id, bool enabled) override { w_.Enable(id, enabled); }
  bool IsEnabled(int id) const override { return w_.IsEnabled(id); }
  void SetTrackPos(int id, int pos) override { w_.SetTrackPos(id, pos); }
  int TrackPos(int id) const override { return w_.TrackPos(id); }
  void SetFocus(int id) override { w_.SetFocus(id); }
  int FocusedControl() const override { return w_.FocusedControl(); }
  void SelectAllText(int id) override { w_.SelectAllText(id); }
  void GraphClear() override {
    calls.push_back({"clear"});
    w_.GraphClear();
  }
  void GraphSetScale(double xLeft, double yTop, double xRight, double yBottom) override {
    calls.push_back({"scale", xLeft, yTop, xRight, yBottom});
    w_.GraphSetScale(xLeft, yTop, xRight, yBottom);
  }
  void GraphPrint(double x, double y, const std::string& text) override {
    calls.push_back({"print", x, y, 0, 0, text});
    w_.GraphPrint(x, y, text);
  }
  void GraphLine(double x1, double y1, double x2, double y2, Rgb colour) override {
    calls.push_back({"line", x1, y1, x2, y2, {}, colour});
    w_.GraphLine(x1, y1, x2, y2, colour);
  }
  bool SaveGraphPicture(const std::string& path, const std::string& caption) override {
    return w_.SaveGraphPicture(path, caption);
  }
  void EndWindow(int result) override { w_.EndWindow(result); }
  void SetStatusText(const std::string& text) override { w_.SetStatusText(text); }
  std::string StatusText() const override { return w_.StatusText(); }
  void ShowLink(const std::string& text) override { w_.ShowLink(text); }
  std::string LinkText() const override { return w_.LinkText(); }
  bool AskOkCancel(const std::string& text) override { return w_.AskOkCancel(text); }
  void SetStale(int id, bool stale) override { w_.SetStale(id, stale); }
  bool IsStale(int id) const override { return w_.IsStale(id); }
  void PostToUi(std::function<void()> fn) override { w_.PostToUi(std::move(fn)); }

  std::vector<Call> Calls(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& call : calls) {
      if (call.op == op) out.push_back(call);
    }
    return out;
  }

  std::vector<Call> calls;

 private:
  PanelWindow& w_;
};

inline void ProcessEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

template <typename Done>
bool ProcessEventsUntil(Done done, int timeoutMs = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

// Pauses that keep the window's events flowing, as if the operating system delivered
// timer ticks whenever the UI thread waits.
class PumpingClock : public Clock {
 public:
  void SleepMs(int ms) override { ProcessEventsFor(ms); }
  int64_t NowMs() override { return SystemClock().NowMs(); }
};

struct RigOptions {
  // The settings file of start-up and Quit; "" for one in the private folder.
  std::string startupFile{};
  // Timer 1's period; 0 leaves the timer off (no status query competes with a test's).
  int pollPeriodMs = 0;
  Clock* clock = nullptr;  // the engine's pauses; SystemClock when null
  sim::Options unit{};     // the simulated test set on COM15
};

class PanelRig {
 public:
  explicit PanelRig(RigOptions rigOptions = {})
      : options(std::move(rigOptions)),
        engine(view, options.clock != nullptr ? *options.clock : SystemClock(),
               options.startupFile.empty() ? (bench.Ports().Root() / kStartupFileName).string()
                                           : options.startupFile),
        dialogs(&window),
        handler(engine, Hooks()) {
    window.SetEvents(&handler);
  }
  ~PanelRig() {
    window.StopPollTimer();
    window.SetEvents(nullptr);
    engine.Shutdown();
  }

  // The program's start: the window shown, then window start on COM15.
  bool Start() {
    if (!bench.Started()) return false;
    window.show();
    QApplication::processEvents();
    auto noDialog = [](SerialPort&, PortChoice&) {
      ADD_FAILURE() << "the port dialog showed";
      return PortDialogEnd::kProgramEnded;
    };
    if (!engine.WindowStart({noDialog, [this] { StartTimer(); }})) return false;
    QApplication::processEvents();
    // Start-up ends with its own "s": wait until the unit has taken it in, so a journal
    // cleared after Start holds nothing of the start-up however late the unit's thread
    // reads (the sanitizer build showed a late "s").
    std::vector<std::string> sent = Sent();
    for (int waited = 0; (sent.empty() || sent.back() != "s") && waited < 3000; waited += 5) {
      QThread::msleep(5);
      sent = Sent();
    }
    return true;
  }

  template <typename T = QWidget>
  T* Control(int id) {
    auto* control = qobject_cast<T*>(window.Control(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }
  void Click(int id) { Control<QAbstractButton>(id)->click(); }
  void Menu(int id) {
    QAction* action = window.MenuAction(id);
    ASSERT_NE(action, nullptr) << "menu command " << id;
    action->trigger();
  }
  // Types `text` into a box and presses Enter there.
  void Enter(int boxId, const std::string& text) {
    auto* box = Control<QLineEdit>(boxId);
    box->setFocus();
    box->setText(QString::fromStdString(text));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  }
  std::vector<std::string> Sent() { return bench.Sim().JournalTexts(); }
  // Clears the unit's journal once every command sent so far has reached it (behind an
  // "s" fence): on a busy machine the last of them may still be on its way.
  void ClearSent() { ReceivedSinceLast(bench.Sim(), engine.Commands()); }

  RigOptions options;
  SimBench bench{15, options.unit};
  PanelWindow window;
  GraphRecorder view{window};
  int timerStarts = 0;
  // The port dialog of "Comm Port" (none: the command does nothing).
  ChoosePortFn choosePort;
  PanelEngine engine;
  ScriptFileDialogs dialogs;
  PanelEventHandler handler;

 private:
  void StartTimer() {
    ++timerStarts;
    if (options.pollPeriodMs > 0) window.StartPollTimer(options.pollPeriodMs);
  }
  // As the program wires them.
  PanelEventHooks Hooks() {
    PanelEventHooks hooks;
    hooks.stopPollTimer = [this] { window.StopPollTimer(); };
    hooks.startPollTimer = [this] { StartTimer(); };
    hooks.choosePort = [this](SerialPort& port, PortChoice& choice) {
      return choosePort ? choosePort(port, choice) : PortDialogEnd::kCancel;
    };
    hooks.captureCycles = [this] {
      CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
    };
    hooks.showCycle = [this] { ShowChosenCycle(engine.State(), engine.View()); };
    hooks.openFile = [this] { OpenFile(engine, dialogs); };
    hooks.saveFile = [this] { SaveFile(engine, dialogs); };
    hooks.recordMeasurements = [this] { ToggleRecord(engine.State(), window, dialogs); };
    hooks.saveCapture = [this] { SaveCapture(engine.State(), window, dialogs); };
    hooks.saveCapturePicture = [this] { SaveCapturePicture(engine.State(), window, dialogs); };
    hooks.runTestPlan = [this] {
      QtPlanWindow planWindow(&window, dialogs);
      RunTestPlanFromMenu(engine, planWindow);
    };
    return hooks;
  }
};

// Acts on the modal windows a test opens, one step after another, from a timer that
// keeps firing inside their event loops. A step is handed the active modal window and
// returns true once it has acted on it (false: not yet, try again on the next tick).
class ModalDriver {
 public:
  using Step = std::function<bool(QWidget* modal)>;

  ModalDriver(QWidget* mainWindow, std::vector<Step> steps)
      : main_(mainWindow), steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (next_ >= steps_.size() || modal == nullptr || modal == main_) return;
      if (steps_[next_](modal)) ++next_;
    });
    timer_.start(10);
  }
  bool Done() const { return next_ == steps_.size(); }

 private:
  QWidget* main_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

// A step on a file dialog (not on a message box it shows).
inline ModalDriver::Step OnFileDialog(std::function<bool(QFileDialog*)> act) {
  return [act = std::move(act)](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    return dialog != nullptr && act(dialog);
  };
}

// Types a name (or a folder) into the dialog's name box and presses its accept button.
// The accept runs from the event queue, so that the message box it may show is driven
// by the next step.
inline void TypeAndAccept(QFileDialog* dialog, const QString& text) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_TRUE(name != nullptr && buttons != nullptr);
  name->setText(text);
  for (QAbstractButton* button : buttons->buttons()) {
    if (buttons->buttonRole(button) != QDialogButtonBox::AcceptRole) continue;
    ASSERT_TRUE(button->isEnabled());
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    return;
  }
  ADD_FAILURE() << "no accept button";
}

inline ModalDriver::Step Type(const QString& text) {
  return OnFileDialog([text](QFileDialog* dialog) {
    TypeAndAccept(dialog, text);
    return true;
  });
}

inline ModalDriver::Step Cancel() {
  return OnFileDialog([](QFileDialog* dialog) {
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->reject(); }, Qt::QueuedConnection);
    return true;
  });
}

// Answers a message box, noting its text.
inline ModalDriver::Step Answer(QMessageBox::StandardButton button, std::string* text = nullptr) {
  return [button, text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || box->button(button) == nullptr) return false;
    if (text != nullptr) *text = box->text().toStdString();
    box->button(button)->click();
    return true;
  };
}

}  // namespace vorn::panel::testing
