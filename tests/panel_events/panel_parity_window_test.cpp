// The parity row (parity_row.h) on the Qt face: the window as the program runs it
// (RunPanelWindow, through the controller), offscreen, driven by control id, gives the
// unit the controller's bytes in the controller's order and leaves the same start-up file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "panel/qt/panel_window.h"
#include "panel/qt/window_run.h"
#include "tests/panel_events/parity_row.h"
#include "ui/qt/port_dialog.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using testing::FileText;
using testing::ParityOutcome;
using testing::WithoutPolls;

TEST(PanelParity, TheQtWindowGivesTheControllersBytesAndStartupFile) {
  const ParityOutcome reference = testing::ParityReference();
  ASSERT_GE(reference.unitHeard.size(), 10u);
  ASSERT_NE(reference.startupFile.find("Commport = 15"), std::string::npos);

  testing::SimBench bench(15);
  ASSERT_TRUE(bench.Started());
  const fs::path folder = bench.Ports().Root() / "qt";
  fs::create_directories(folder);
  std::ofstream(folder / "VORN_7Q2C.ini", std::ios::binary) << testing::kParityStartupFile;
  const fs::path before = fs::current_path();
  fs::current_path(folder);

  int cancelled = 0;
  PanelWindowRun run;
  run.started = [&](PanelWindow& window) {
    QTimer::singleShot(0, &window, [&] {
      const auto button = [&](int id) {
        return qobject_cast<QAbstractButton*>(window.Control(id));
      };
      button(kFishEchoCheck)->click();
      button(kResetButton)->click();
      auto* box = qobject_cast<QLineEdit*>(window.Control(kBottomDepthBox));
      box->setFocus();
      box->setText(QString::fromLatin1(testing::kParityDepth));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &release);
      // "Comm Port" shows its dialog modally: Cancel is pressed once it is there.
      QTimer dialogWatch;
      QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog == &window) return;
        if (auto* cancel = dialog->findChild<QPushButton*>(QString::number(kPortCancelId))) {
          ++cancelled;
          cancel->click();
        }
      });
      dialogWatch.start(5);
      window.MenuAction(kCommPortMenu)->trigger();
      dialogWatch.stop();
      // A status line on the port that worked, then Quit.
      window.SetText(kInputFrequencyBox, "");
      for (int i = 0; i < 1000 && window.GetText(kInputFrequencyBox).empty(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
      }
      EXPECT_FALSE(window.GetText(kInputFrequencyBox).empty()) << "no status line before Quit";
      button(kQuitButton)->click();
    });
  };
  const int status = RunPanelWindow(run);
  fs::current_path(before);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(WithoutPolls(bench.JournalAtLeast(0)), reference.unitHeard);
  EXPECT_EQ(FileText(folder / "VORN_7Q2C.ini"), reference.startupFile);
}

}  // namespace
}  // namespace vorn::panel
