#pragma once
// The flash program's one window on Qt: the status list, the progress bar, Update and
// Quit, and the "Comm Port" menu item, made from updater/window_layout.h's table. It only
// draws: its events go to the updater's controller (updater/updater_controller.h), and
// the controller's calls come back as widgets and Qt's standard dialogs.

#include <QWidget>
#include <functional>
#include <map>

#include "serial/port_choice.h"
#include "ui/qt/window_clock.h"
#include "updater/updater_controller.h"
#include "updater/updater_view.h"
#include "updater/window_layout.h"

class QAction;
class QListWidget;
class QProgressBar;

namespace vorn::updater {

class FlashWindow : public QWidget, public UpdaterWindowView {
  Q_OBJECT

 public:
  FlashWindow();
  ~FlashWindow() override;

  // The port selection dialog; by default the program's own, owned by this window and
  // ending the program through the controller. Tests may replace it.
  void SetChoosePort(ChoosePortFn hook) { controller_.SetChoosePort(std::move(hook)); }
  // How the program ends; by default the application's event loop is left with the
  // code. Tests replace it to observe the end.
  void SetEndHook(std::function<void(int)> hook) { endHook_ = std::move(hook); }

  // Centres the window, then the controller's start-up (before the window is shown):
  // false when the program must end.
  bool Initialise();

  UpdaterController& Controller() { return controller_; }
  QWidget* Control(int id) const;
  // The area below the menu bar that dialog units are counted from.
  QWidget* ClientArea() const { return client_; }
  QAction* CommPortAction() const { return commPort_; }

  // UpdaterWindowView
  void ShowStatus(const std::string& text) override;
  void SetProgressRange(int32_t minimum, int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  void EndProgram(int exitCode) override;
  void CloseDialogs() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();

  // The update's pauses repaint the window; Qt holds the operator's clicks and keys until
  // the wait has ended, so none starts a second exchange in the middle of one.
  WindowClock clock_{WaitInput::kHeldByQt};
  UpdaterController controller_;
  std::function<void(int)> endHook_;
  std::map<int, QWidget*> controls_;
  QWidget* client_ = nullptr;
  QListWidget* statusList_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QAction* commPort_ = nullptr;
};

}  // namespace vorn::updater
