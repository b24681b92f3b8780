#pragma once
// The flash program's one window: the status list, the progress bar, Update and Quit,
// and the "Comm Port" menu item. It owns the program's port and update state and maps
// the updater's UpdaterView onto widgets and standard dialogs.

#include <QWidget>
#include <functional>
#include <map>

#include "serial/port_choice.h"
#include "serial/serial_port.h"
#include "updater/qt/window_clock.h"
#include "updater/updater.h"
#include "updater/updater_view.h"

class QAction;
class QListWidget;
class QProgressBar;
class QSocketNotifier;

namespace vorn {
class StopSignals;
}

namespace vorn::updater {

// Control ids.
constexpr int kQuitButton = 8;
constexpr int kUpdateButton = 1217;
constexpr int kProgressBar = 1225;
constexpr int kStatusList = 1228;
constexpr int kProgramIcon = 1229;
constexpr int kCommPortMenu = 1128;

// Window size in dialog units (below the menu bar).
constexpr int kWindowWidthDu = 364;
constexpr int kWindowHeightDu = 126;

enum class FlashControlKind { PushButton, ProgressBar, StatusList, Icon };
struct FlashControlSpec {
  int id;
  FlashControlKind kind;
  const char* text;
  int x, y, width, height;  // dialog units
};
// The controls in creation order.
const std::vector<FlashControlSpec>& FlashControls();

// "Quorvane", eight spaces, the product name, a space, eight spaces, the version.
extern const char* const kFlashTitle;

class FlashWindow : public QWidget, public UpdaterView {
  Q_OBJECT

 public:
  FlashWindow();
  ~FlashWindow() override;

  // The port selection dialog; by default the program's own, owned by this window and
  // ending the program through EndProgram. Tests may replace it.
  void SetChoosePort(ChoosePortFn hook) { choosePort_ = std::move(hook); }
  // How the program ends; by default the application's event loop is left with the
  // code. Tests replace it to observe the end.
  void SetEndHook(std::function<void(int)> hook) { endHook_ = std::move(hook); }

  // Window initialisation, before the window is shown: opens port "4", showing the port
  // dialog until a port opens, then the two start-up lines. False when the program must
  // end.
  bool Initialise();

  // SIGINT, SIGTERM and SIGHUP (their handlers set State().stopRequested): an update
  // stops at its next boundary between two exchanges; with none running the window ends
  // with its port closed. An open dialog is closed, so the sequence can get there.
  void WatchStopSignals(const StopSignals& stopSignals);

  // The Update button, the Quit button and the Comm Port menu item.
  void RunUpdate();
  void Quit();
  void RunCommPortMenu();

  QWidget* Control(int id) const;
  // The area below the menu bar that dialog units are counted from.
  QWidget* ClientArea() const { return client_; }
  QAction* CommPortAction() const { return commPort_; }
  SerialPort& Port() { return port_; }
  PortChoice& Choice() { return choice_; }
  UpdateRun& State() { return updater_; }
  bool Updating() const { return updating_; }
  // True once the program has been ended (by Quit, a fatal step or a completed update).
  bool Ended() const { return ended_; }

  // UpdaterView
  void ShowStatus(const std::string& text) override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  void EndProgram(int exitCode) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void OnStopSignal();
  bool Stopping() const { return updater_.stopRequested.load(); }

  WindowClock clock_;
  PortChoice choice_;
  SerialPort port_;
  UpdateRun updater_;

  ChoosePortFn choosePort_;
  std::function<void(int)> endHook_;
  bool updating_ = false;
  bool inPortMenu_ = false;
  bool ended_ = false;
  const StopSignals* stopSignals_ = nullptr;
  QSocketNotifier* stopNotifier_ = nullptr;
  std::map<int, QWidget*> controls_;
  QWidget* client_ = nullptr;
  QListWidget* statusList_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QAction* commPort_ = nullptr;
  // The range the sequence set; the bar shows a degenerate range as empty.
  int32_t progressMin_ = 0;
  int32_t progressMax_ = 0;
};

}  // namespace vorn::updater
