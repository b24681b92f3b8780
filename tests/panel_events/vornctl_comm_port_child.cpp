// vornctl's window as the program runs it (RunPanelWindow), with the operator's one move
// that a signal test cannot make from outside an offscreen process: once the file
// "open-comm-port" appears in the current folder, "Comm Port" is chosen; while the port
// dialog shows, the file "comm-port-dialog" says so. The test then sends its signal.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>

#include "panel/control_ids.h"
#include "panel/qt/panel_window.h"
#include "panel/qt/window_run.h"
#include "ui/port_dialog_layout.h"
#include "ui/qt/dialog_units.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vorn::SetUpDialogLook();
  QTimer watch;
  vorn::panel::PanelWindowRun run;
  run.started = [&watch](vorn::panel::PanelWindow& window) {
    QObject::connect(&watch, &QTimer::timeout, &window, [&window] {
      static bool chosen = false;
      if (!chosen && QFile::exists(QStringLiteral("open-comm-port"))) {
        chosen = true;
        // From the event queue, as a click on the menu bar comes.
        QMetaObject::invokeMethod(
            &window, [&window] { window.MenuAction(vorn::panel::kCommPortMenu)->trigger(); },
            Qt::QueuedConnection);
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (chosen && modal != nullptr && modal->isVisible() &&
          modal->windowTitle() == QLatin1String(vorn::port_dialog::kTitle)) {
        QFile shown(QStringLiteral("comm-port-dialog"));
        (void)shown.open(QIODevice::WriteOnly);
      }
    });
    watch.start(20);
  };
  return vorn::panel::RunPanelWindow(run);
}
