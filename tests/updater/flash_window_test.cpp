// The flash window's Qt face offscreen: its layout in dialog units, how it draws the
// controller's calls (the status list, the bar, the boxes, the password box, the file
// dialog) and maps its events to the controller (Update, "Comm Port", the close box, the
// stop signals). The behaviour behind them is updater_controller_test's.
#include "updater/qt/flash_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <functional>

#include "sim/simulator.h"
#include "tests/support/temp_ports.h"
#include "tests/updater/parity_row.h"
#include "tests/updater/updater_rig.h"
#include "ui/port_dialog_layout.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/end_signals.h"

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

// The window on port 4 of a simulated 2C; `onJournal` sees every request the unit takes.
struct WindowRig {
  WindowRig() : sim(Options()) {
    started = sim.Start();
    ports.Link(4, sim.DevicePath());
    window.SetEndHook([this](int code) { endCodes.push_back(code); });
  }
  sim::Options Options() {
    sim::Options o;
    o.onJournal = [this](const sim::JournalEntry& e) {
      if (onJournal) onJournal(e);
    };
    return o;
  }
  std::function<void(const sim::JournalEntry&)> onJournal;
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
  // The window's controls as the instrument's updater lays them out, in creation order.
  struct Expected {
    int id, x, y, width, height;
  };
  const Expected expected[] = {
      // id  x    y    w    h
      {8, 300, 80, 50, 15},     // Quit
      {1217, 300, 25, 50, 25},  // Update
      {1225, 0, 100, 340, 10},  // ProgressBar1
      {1228, 0, 5, 295, 85},    // status list
      {1229, 305, 0, 35, 20},   // icon
  };
  int index = 0;
  for (const Expected& row : expected) {
    SCOPED_TRACE(row.id);
    QWidget* c = w.Control(row.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentWidget(), w.ClientArea());
    EXPECT_EQ(w.ClientArea()->children().indexOf(c), index++);  // creation order
    EXPECT_EQ(c->geometry(), DuRect(units, row.x, row.y, row.width, row.height));
  }
  EXPECT_EQ(qobject_cast<QPushButton*>(w.Control(kQuitButton))->text(), "Quit");
  EXPECT_EQ(qobject_cast<QPushButton*>(w.Control(kUpdateButton))->text(), "Update");
  EXPECT_NE(qobject_cast<QProgressBar*>(w.Control(kProgressBar)), nullptr);
  EXPECT_NE(qobject_cast<QListWidget*>(w.Control(kStatusList)), nullptr);
  EXPECT_EQ(w.CommPortAction()->text(), "Comm Port");
  EXPECT_EQ(w.CommPortAction()->menu(), nullptr);  // straight on the menu bar
  EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull());
  const QPixmap icon = qobject_cast<QLabel*>(w.Control(kProgramIcon))->pixmap();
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
  EXPECT_EQ(r.window.Controller().Choice().portNumber, 4);
  auto* list = qobject_cast<QListWidget*>(r.window.Control(kStatusList));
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
  EXPECT_TRUE(r.window.Controller().Port().IsOpen());  // the previous port, reopened
  EXPECT_EQ(qobject_cast<QListWidget*>(r.window.Control(kStatusList))->count(), 2);
}

TEST(FlashWindow, EachStatusLineEndsInViewWithNothingHighlighted) {
  FlashWindow w;
  w.show();
  auto* list = qobject_cast<QListWidget*>(w.Control(kStatusList));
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

// Every question of the update writes to the unit on OK: Enter, the key a hurried
// technician presses, answers Cancel.
TEST(FlashWindow, EnterCancelsEveryQuestion) {
  for (const char* title : {"Invalid file", "Invalid Start Word"}) {
    SCOPED_TRACE(title);
    FlashWindow w;
    Answer answer = Answer::Ok;
    WithModal(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QApplication::sendEvent(box, &press);
        },
        [&] { answer = w.MessageBox("Write it?", title, Buttons::OkCancel); });
    EXPECT_EQ(answer, Answer::Cancel);
  }
}

TEST(FlashWindow, UpdateWithoutAFirmwareFileEndsWithNoFirmwareWritten) {
  WindowRig r;
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.window.Initialise());
  r.window.show();
  // No firmware file in the folder: the file dialog is cancelled, and the run ends with a
  // box once the configuration and the reset have gone out.
  auto* list = qobject_cast<QListWidget*>(r.window.Control(kStatusList));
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
        qobject_cast<QPushButton*>(r.window.Control(kUpdateButton))->click();
        closed = r.window.close();
        linesAfter = list->count();
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        boxTimer.start();
      },
      [&] { qobject_cast<QPushButton*>(r.window.Control(kUpdateButton))->click(); });
  EXPECT_EQ(dialogTitle, "Select Hex File To Load");
  EXPECT_EQ(linesAfter, linesBefore);
  EXPECT_FALSE(closed);
  EXPECT_EQ(boxTitle, "No Firmware Written");
  EXPECT_EQ(boxText,
            "No firmware was written. Choose a firmware file for it and press Update again.\n"
            "Press OK to close");
  EXPECT_EQ(list->item(list->count() - 2)->text(), "Resetting Processor");
  EXPECT_EQ(list->item(list->count() - 1)->text(), "No firmware was written.");
  EXPECT_EQ(list->item(2)->text(), "Detecting Unit Type");
  EXPECT_THAT(r.endCodes, ::testing::ElementsAre(0));
  EXPECT_TRUE(r.window.Controller().Ended());
  EXPECT_FALSE(r.sim.InBootLoader());
}

// SIGINT, SIGTERM and SIGHUP through the window's stop-signal watch (ui/qt/end_signals.h)
// while a box is open above it: the box closes and, with no update running, the window
// ends with its port closed.
TEST(FlashWindow, EachStopSignalClosesTheOpenBoxAndEndsTheWindow) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    WindowRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.window.Initialise());
    UpdaterController& controller = r.window.Controller();
    EndSignals endSignals([&controller] { controller.StopRequested(); },
                          &controller.State().stopRequested);
    bool boxShown = false;
    Answer answer = Answer::Ok;
    WithModal(
        [&](QWidget* modal) {
          boxShown = qobject_cast<QMessageBox*>(modal) != nullptr;
          kill(getpid(), signo);
        },
        [&] { answer = r.window.MessageBox("Write it?", "Invalid file", Buttons::OkCancel); });
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(answer, Answer::Cancel);
    EXPECT_EQ(endSignals.Received(), signo);
    EXPECT_TRUE(controller.State().stopRequested);
    EXPECT_THAT(r.endCodes, ::testing::ElementsAre(0));
    EXPECT_FALSE(controller.Port().IsOpen());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(r.sim.JournalTexts().empty());
  }
}

// The parity row (tests/updater/parity_row.h) on the Qt face: "Comm Port" with its
// dialog's CANCEL clicked, then Update with the file dialog cancelled and the box's OK
// clicked, give the unit the requests and the list the lines that the controller gives.
TEST(FlashWindow, ParityRowGivesTheControllersRequestsAndLines) {
  const ParityOutcome reference = ParityReference();
  ASSERT_EQ(reference.boxTitle, "No Firmware Written");
  ASSERT_GE(reference.lines.size(), 5u);
  WindowRig r;
  ASSERT_TRUE(r.started);
  PrepareParityUnit(r.sim);
  ASSERT_TRUE(r.window.Initialise());
  r.window.show();
  bool cancelled = false;
  WithModal(
      [&](QWidget* modal) {
        auto* cancel = modal->findChild<QPushButton*>(QString::number(port_dialog::kCancelId));
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        cancelled = true;
      },
      [&] { r.window.CommPortAction()->trigger(); });
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(r.window.Controller().Port().IsOpen());

  auto* list = qobject_cast<QListWidget*>(r.window.Control(kStatusList));
  std::vector<std::string> linesAtBox;
  QString boxTitle, boxText;
  QTimer boxTimer;
  boxTimer.setInterval(20);
  QObject::connect(&boxTimer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxTimer.stop();
      for (int i = 0; i < list->count(); ++i)
        linesAtBox.push_back(list->item(i)->text().toStdString());
      boxTitle = box->windowTitle();
      boxText = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  WithModal(
      [&](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        boxTimer.start();
      },
      [&] { qobject_cast<QPushButton*>(r.window.Control(kUpdateButton))->click(); });
  EXPECT_EQ(r.sim.JournalTexts(), reference.requests);
  EXPECT_EQ(linesAtBox, reference.lines);
  EXPECT_EQ(boxTitle.toStdString(), reference.boxTitle);
  EXPECT_EQ(boxText.toStdString(), reference.boxText);
  EXPECT_THAT(r.endCodes, ::testing::ElementsAre(0));
}

// The dialog the program shows when no file fits the unit: its "*.HEX" filter lists a
// firmware file named in lower case, and hides what is not a HEX file.
TEST(FlashWindow, TheHexFilterListsALowerCaseFirmwareFile) {
  sim::Options options;
  options.model = sim::Model::One;  // looks for VORN7Q1_V*.hex: none here
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.Start());
  vorn::testing::TempPorts ports;
  ports.Link(4, sim.DevicePath());
  ScopedEmptyFolder folder;
  folder.Write("VORN7QC_V0110.hex", ":00000001FF\r\n");
  folder.Write("notes.txt", "not firmware\r\n");
  FlashWindow window;
  window.SetEndHook([](int) {});
  ASSERT_TRUE(window.Initialise());
  window.show();

  QString title;
  QStringList filters;
  bool qtDialog = false;
  QStringList listed;
  // Once the dialog is cancelled the run ends with the "No Firmware Written" box: close it.
  QTimer boxTimer;
  boxTimer.setInterval(20);
  QStringList closedBoxes;  // shown in a failure: a box before the dialog ended the run
  QObject::connect(&boxTimer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxTimer.stop();
      closedBoxes << box->windowTitle() + ": " + box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  boxTimer.start();
  WithModal(
      [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        qtDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const QModelIndex root = model->index(folder.Path().string().c_str());
        // The folder is read in the background: wait for both files to be known.
        for (int i = 0; i < 300 && model->rowCount(root) < 1; ++i) {
          QApplication::processEvents(QEventLoop::AllEvents, 10);
          QThread::msleep(5);
        }
        QApplication::processEvents();
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        for (int row = 0; row < model->rowCount(root); ++row) {
          const QModelIndex index = model->index(row, 0, root);
          if (!view->isRowHidden(row)) listed << index.data().toString();
        }
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      },
      [&] { qobject_cast<QPushButton*>(window.Control(kUpdateButton))->click(); });
  EXPECT_EQ(title, "Select Hex File To Load") << closedBoxes.join(" | ").toStdString();
  EXPECT_EQ(filters, QStringList{QStringLiteral("Hex File (*.HEX)")});
  EXPECT_TRUE(qtDialog) << "a desktop's dialog may match the pattern's case";
  EXPECT_EQ(listed, QStringList{QStringLiteral("VORN7QC_V0110.hex")});
}

}  // namespace
}  // namespace vorn::updater::testing
