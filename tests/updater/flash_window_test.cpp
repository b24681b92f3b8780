// The flash window offscreen: its layout in dialog units, start-up, the status list, the
// password box, and one Update against the simulated test set.
#include "updater/flash_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "serial/dialog_units.h"
#include "sim/simulator.h"
#include "tests/support/temp_ports.h"
#include "tests/updater/updater_rig.h"

namespace vorn::updater::testing {
namespace {

// Runs `handle` on the next modal widget that appears while `run` executes.
template <typename Run>
void WithModal(std::function<void(QWidget*)> handle, Run run) {
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer.stop();
      handle(modal);
    }
  });
  timer.start();
  run();
}

struct WindowRig {
  WindowRig() {
    started = sim.Start();
    ports.Link(4, sim.DevicePath());
    window.SetEndHook([this](int code) { endCodes.push_back(code); });
  }
  sim::Simulator sim;
  bool started = false;
  vorn::testing::TempPorts ports;
  ScopedEmptyFolder folder;
  FlashWindow window;
  std::vector<int> endCodes;
};

TEST(FlashWindow, LayoutInDialogUnits) {
  FlashWindow w;
  EXPECT_EQ(w.windowTitle().toStdString(),
            "Quorvane        VORN-7Q Flash Updater         Ver.:  1.0.0.9");
  const BaseUnits units = BaseUnitsOf(w.font());
  EXPECT_EQ(units.x, 6);
  EXPECT_EQ(units.y, 13);
  EXPECT_EQ(w.ClientArea()->size(), DuSize(units, kWindowWidthDu, kWindowHeightDu));
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // a fixed frame
  int index = 0;
  for (const ControlSpec& row : FlashControls()) {
    SCOPED_TRACE(row.id);
    QWidget* c = w.Control(row.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentWidget(), w.ClientArea());
    EXPECT_EQ(w.ClientArea()->children().indexOf(c), index++);  // creation order
    EXPECT_EQ(c->geometry(), DuRect(units, row.x, row.y, row.width, row.height));
  }
  EXPECT_EQ(qobject_cast<QPushButton*>(w.Control(IdQuit))->text(), "Quit");
  EXPECT_EQ(qobject_cast<QPushButton*>(w.Control(IdUpdate))->text(), "Update");
  EXPECT_NE(qobject_cast<QProgressBar*>(w.Control(IdProgressBar)), nullptr);
  EXPECT_NE(qobject_cast<QListWidget*>(w.Control(IdStatusList)), nullptr);
  EXPECT_EQ(w.CommPortAction()->text(), "Comm Port");
  EXPECT_EQ(w.CommPortAction()->menu(), nullptr);  // straight on the menu bar
  EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull());
  const QPixmap icon = qobject_cast<QLabel*>(w.Control(IdIcon))->pixmap();
  EXPECT_EQ(icon.size(), QSize(32, 32));
}

TEST(FlashWindow, StartsOnPort4WithTheTwoLinesAndNoDialog) {
  WindowRig r;
  ASSERT_TRUE(r.started);
  int dialogs = 0;
  r.window.SetChoosePort([&](SerialPort&, PortChoice&) {
    ++dialogs;
    return PortDialogEnd::kProgramEnded;
  });
  ASSERT_TRUE(r.window.Initialise());
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(r.window.Choice().portNumber, 4);
  auto* list = qobject_cast<QListWidget*>(r.window.Control(IdStatusList));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(),
            "Ensure the VORN Unit is on, connected and in normal operational mode.");
  EXPECT_EQ(list->item(1)->text(), "THEN CLICK THE UPDATE BUTTON");
}

TEST(FlashWindow, WithoutPort4ThePortDialogComesBeforeTheWindowShows) {
  vorn::testing::TempPorts ports;  // no COM4
  FlashWindow w;
  bool visibleAtDialog = true;
  w.SetChoosePort([&](SerialPort&, PortChoice& choice) {
    visibleAtDialog = w.isVisible();
    EXPECT_FALSE(choice.portMenuUsed);
    return PortDialogEnd::kProgramEnded;
  });
  EXPECT_FALSE(w.Initialise());
  EXPECT_FALSE(visibleAtDialog);
}

TEST(FlashWindow, CommPortMenuShowsTheDialogInMenuModeAndKeepsTheLines) {
  WindowRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.window.Initialise());
  std::vector<bool> modes;
  r.window.SetChoosePort([&](SerialPort& port, PortChoice& choice) {
    modes.push_back(choice.portMenuUsed);
    port.ClosePort();
    CancelFromMenu(choice);
    return PortDialogEnd::kCancel;
  });
  r.window.CommPortAction()->trigger();
  r.window.CommPortAction()->trigger();
  EXPECT_THAT(modes, ::testing::ElementsAre(true, true));
  EXPECT_TRUE(r.window.Port().IsOpen());  // the previous port, reopened
  EXPECT_EQ(qobject_cast<QListWidget*>(r.window.Control(IdStatusList))->count(), 2);
}

TEST(FlashWindow, EachStatusLineEndsInViewWithNothingHighlighted) {
  FlashWindow w;
  w.show();
  auto* list = qobject_cast<QListWidget*>(w.Control(IdStatusList));
  for (int i = 0; i < 40; ++i) w.ShowStatus("line " + std::to_string(i));
  QApplication::processEvents();
  ASSERT_EQ(list->count(), 40);
  EXPECT_EQ(list->item(39)->text(), "line 39");
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(39))));
}

TEST(FlashWindow, MaintenanceBoxHidesWhatIsTyped) {
  FlashWindow w;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  QString title;
  std::string typed;
  WithModal(
      [&](QWidget* modal) {
        auto* box = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(box, nullptr);
        echo = box->textEchoMode();
        title = box->windowTitle();
        box->setTextValue("kvat2");
        box->accept();
      },
      [&] {
        typed = w.InputBox("Enter Boot Code Password (EXIT to Abort", "Maintenance Password", "");
      });
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_EQ(title, "Maintenance Password");
  EXPECT_EQ(typed, "kvat2");
}

TEST(FlashWindow, UpdateWithoutAFirmwareFileEndsWithNoFirmwareWritten) {
  WindowRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.window.Initialise());
  r.window.show();
  // No firmware file in the folder: the file dialog is cancelled, and the run ends with a
  // box once the configuration and the reset have gone out.
  auto* list = qobject_cast<QListWidget*>(r.window.Control(IdStatusList));
  QString dialogTitle, boxTitle, boxText;
  int linesBefore = -1, linesAfter = -1;
  bool closed = true;
  QTimer boxTimer;
  boxTimer.setInterval(20);
  QObject::connect(&boxTimer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxTimer.stop();
      boxTitle = box->windowTitle();
      boxText = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  WithModal(
      [&](QWidget* modal) {
        dialogTitle = modal->windowTitle();
        // While the sequence runs, neither a second Update nor a close gets through.
        linesBefore = list->count();
        r.window.RunUpdate();
        closed = r.window.close();
        linesAfter = list->count();
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        boxTimer.start();
      },
      [&] { qobject_cast<QPushButton*>(r.window.Control(IdUpdate))->click(); });
  EXPECT_EQ(dialogTitle, "Select Hex File To Load");
  EXPECT_EQ(linesAfter, linesBefore);
  EXPECT_FALSE(closed);
  EXPECT_EQ(boxTitle, "No Firmware Written");
  EXPECT_EQ(boxText, "No firmware was written.\nPress OK to close");
  EXPECT_EQ(list->item(list->count() - 2)->text(), "Resetting Processor");
  EXPECT_EQ(list->item(list->count() - 1)->text(), "No firmware was written.");
  EXPECT_EQ(list->item(2)->text(), "Detecting Unit Type");
  EXPECT_THAT(r.endCodes, ::testing::ElementsAre(0));
  EXPECT_TRUE(r.window.Ended());
  EXPECT_FALSE(r.sim.InBootLoader());
}

}  // namespace
}  // namespace vorn::updater::testing
