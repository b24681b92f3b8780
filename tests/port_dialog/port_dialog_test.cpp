// The port loops with the real dialog under the offscreen platform. Ports are pty links in
// a private ports folder; the dialog is driven by polling for the modal window.

#include "ui/qt/port_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "tests/support/temp_ports.h"
#include "ui/qt/dialog_units.h"

namespace vorn {
namespace {

using vorn::testing::PtyPeer;
using vorn::testing::TempPorts;

// Hands each newly shown modal window to the next step. A modal window with no step left
// is a failure, and is closed so the test cannot hang.
class ModalDriver {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  size_t Handled() const { return next_; }

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible() || w->property("driven").toBool()) return;
    w->setProperty("driven", true);
    if (next_ < steps_.size()) {
      steps_[next_++](w);
    } else {
      ADD_FAILURE() << "unexpected modal window: " << w->windowTitle().toStdString();
      w->close();
    }
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

template <typename T>
T* Control(QWidget* dialog, int id) {
  T* control = dialog->findChild<T*>(QString::number(id));
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

std::vector<std::string> Entries(QWidget* dialog) {
  std::vector<std::string> out;
  auto* combo = Control<QComboBox>(dialog, kPortComboId);
  for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
  return out;
}

std::string ComboText(QWidget* dialog) {
  return Control<QComboBox>(dialog, kPortComboId)->currentText().toStdString();
}

void Click(QWidget* dialog, int id) { Control<QPushButton>(dialog, id)->click(); }

ModalDriver::Step ClickStep(int id) {
  return [id](QWidget* w) { Click(w, id); };
}

const std::vector<std::string> kAllFifteen = {"COM1",  "COM10", "COM11", "COM12", "COM13",
                                              "COM14", "COM15", "COM2",  "COM3",  "COM4",
                                              "COM5",  "COM6",  "COM7",  "COM8",  "COM9"};

class PortDialogTest : public ::testing::Test {
 protected:
  PortDialogTest() {
    owner_.setGeometry(40, 30, 900, 500);
    owner_.show();
  }

  // The real dialog, with the end of the program recorded and a bound on the showings.
  ChoosePortFn Chooser(QPoint offset = kPanelPortDialogOffset, QIcon icon = {}) {
    ChoosePortFn real =
        MakeChoosePort({&owner_, offset, icon, [this](int code) { ended_.push_back(code); }});
    return [this, real](SerialPort& port, PortChoice& choice) {
      if (++shows_ > 5) {
        ADD_FAILURE() << "dialog shown too often";
        return PortDialogEnd::kProgramEnded;
      }
      return real(port, choice);
    };
  }

  TempPorts ports_;
  QWidget owner_;
  std::vector<int> ended_;
  int shows_ = 0;
};

TEST_F(PortDialogTest, StartupListsOpenablePortsInTextOrderAndOkOpensTheFirst) {
  PtyPeer p1, p2, p3, p12;
  ports_.Link(3, p3.SlavePath());
  ports_.Link(1, p1.SlavePath());
  ports_.Link(12, p12.SlavePath());
  ports_.Link(2, p2.SlavePath());
  // Another program holds COM2.
  PortChoice otherChoice{"2"};
  SerialPort other(PanelProfile, otherChoice);
  ASSERT_TRUE(other.OpenPort());

  PortChoice choice{"15"};  // the default port text, with no COM15
  SerialPort port(PanelProfile, choice);
  std::vector<std::string> listed;
  std::string shown;
  ModalDriver driver({[&](QWidget* w) {
    EXPECT_EQ(w->windowTitle().toStdString(), "VORN -7Q COMM. PORT SELECT");
    listed = Entries(w);
    shown = ComboText(w);
    Click(w, kPortOkId);
  }});
  ASSERT_TRUE(RunStartupPortLoop(port, choice, Chooser()));

  EXPECT_EQ(listed, (std::vector<std::string>{"COM1", "COM12", "COM3"}));
  EXPECT_EQ(shown, "COM1");
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(choice.portText, "1");
  EXPECT_EQ(choice.portNumber, 1);
  EXPECT_FALSE(choice.portMenuUsed);
  EXPECT_TRUE(ended_.empty());
}

TEST_F(PortDialogTest, StartupWithNoPortShowsTheFailureBoxAndEndsWithZero) {
  PortChoice choice{"15"};
  SerialPort port(PanelProfile, choice);
  // The operator works in another window while the program starts.
  QWidget other;
  other.setWindowTitle(QStringLiteral("another program"));
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &other);

  std::string title, text;
  bool active = false;
  ModalDriver driver({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle().toStdString();
    text = box->text().toStdString();
    // The box comes to the front: the active window, above the other program.
    QApplication::processEvents();
    active = QApplication::activeWindow() == box && box->isActiveWindow();
    box->button(QMessageBox::Ok)->click();
  }});
  EXPECT_FALSE(RunStartupPortLoop(port, choice, Chooser()));

  EXPECT_TRUE(active) << "the failure box is the active window";
  EXPECT_EQ(title, "Failure to find Comm. Port");
  // The reason for the port asked for, in full, before the closing line.
  const std::string last = ".\nNo other port opens.\nPress OK to close";
  EXPECT_EQ(text.rfind("COM15 cannot be opened: ", 0), 0u) << text;
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(driver.Handled(), 1u);  // no port dialog after the box
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PortDialogTest, CancelAtStartupEndsTheProgram) {
  PtyPeer p1;
  ports_.Link(1, p1.SlavePath());
  PortChoice choice{"15"};
  SerialPort port(PanelProfile, choice);
  ModalDriver driver({ClickStep(kPortCancelId)});
  EXPECT_FALSE(RunStartupPortLoop(port, choice, Chooser()));
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PortDialogTest, ClosingTheDialogOtherwiseLeavesTheChoiceAndShowsItAgain) {
  PtyPeer p1;
  ports_.Link(1, p1.SlavePath());
  PortChoice choice{"15"};
  SerialPort port(PanelProfile, choice);
  PortChoice seenAgain;
  ModalDriver driver({
      [](QWidget* w) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
      },
      [](QWidget* w) { w->close(); },  // the close box
      [&](QWidget* w) {
        seenAgain = choice;
        Click(w, kPortOkId);
      },
  });
  ASSERT_TRUE(RunStartupPortLoop(port, choice, Chooser()));
  EXPECT_EQ(seenAgain.portText, "15");
  EXPECT_EQ(seenAgain.portNumber, 0);
  EXPECT_EQ(shows_, 3);
  EXPECT_EQ(choice.portNumber, 1);
  EXPECT_TRUE(ended_.empty());
}

// Menu mode closes the current port, lists all fifteen without probing and preselects the
// current port text.
TEST_F(PortDialogTest, MenuListsAllFifteenWithTheCurrentPortSelected) {
  PtyPeer p3;
  ports_.Link(3, p3.SlavePath());
  for (const auto& [portText, selected] :
       std::vector<std::pair<std::string, std::string>>{{"5", "COM5"}, {"15", "COM15"}}) {
    SCOPED_TRACE(portText);
    // The program's port is open on COM3 when "Comm Port" is picked; the port text may
    // since have changed (a loaded script).
    PortChoice choice{"3"};
    SerialPort port(PanelProfile, choice);
    ASSERT_TRUE(port.OpenPort());
    choice.portText = portText;
    bool openWhileShown = true;
    std::vector<std::string> listed;
    std::string shown;
    ModalDriver driver({[&](QWidget* w) {
      openWhileShown = port.IsOpen();
      listed = Entries(w);
      shown = ComboText(w);
      Click(w, kPortCancelId);
    }});
    ASSERT_TRUE(RunMenuPortLoop(port, choice, Chooser()));
    EXPECT_FALSE(openWhileShown);
    EXPECT_EQ(listed, kAllFifteen);
    EXPECT_EQ(shown, selected);
    EXPECT_TRUE(choice.portMenuUsed);
  }
}

// OK on a port that does not open (the empty text of an unlisted port text, a port with
// no device) keeps the dialog open with the reason under its buttons; a port that opens
// then ends it.
TEST_F(PortDialogTest, MenuWithAnUnlistedPortTextSelectsNothingAndARefusedOkKeepsTheDialog) {
  PtyPeer p3;
  ports_.Link(3, p3.SlavePath());
  PortChoice choice{"0"};
  SerialPort port(PanelProfile, choice);
  std::string firstText = "?";
  int firstIndex = 0;
  std::vector<std::string> reasons;
  std::vector<bool> open;
  ModalDriver driver({
      [&](QWidget* w) {
        firstText = ComboText(w);
        firstIndex = Control<QComboBox>(w, kPortComboId)->currentIndex();
        auto* reason = Control<QLabel>(w, kPortReasonId);
        for (const char* typed : {"", "COM9"}) {
          Control<QComboBox>(w, kPortComboId)->setEditText(typed);
          Click(w, kPortOkId);
          reasons.push_back(reason->text().toStdString());
          open.push_back(w->isVisible());
          // The reason, wrapped at its control's width, fits its height.
          const QRect needed =
              QFontMetrics(reason->font())
                  .boundingRect(reason->contentsRect(), Qt::TextWordWrap, reason->text());
          EXPECT_LE(needed.height(), reason->contentsRect().height()) << reasons.back();
          EXPECT_LE(needed.width(), reason->contentsRect().width()) << reasons.back();
        }
        Control<QComboBox>(w, kPortComboId)->setEditText("COM3");  // typed by the operator
        Click(w, kPortOkId);
        open.push_back(w->isVisible());
      },
  });
  ASSERT_TRUE(RunMenuPortLoop(port, choice, Chooser()));
  EXPECT_EQ(firstText, "");
  EXPECT_EQ(firstIndex, -1);
  EXPECT_EQ(reasons, (std::vector<std::string>{"COM is no such port: the ports are COM1 to COM15",
                                               "COM9: " + (ports_.Folder() / "COM9").string() +
                                                   " does not exist: is the adapter plugged in?"}));
  EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(shows_, 1);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(choice.portText, "3");
  EXPECT_EQ(choice.portNumber, 3);
}

// CANCEL after a refused OK goes back to the port text the dialog came with.
TEST_F(PortDialogTest, MenuCancelAfterARefusedOkKeepsThePortTextItCameWith) {
  PtyPeer p2;
  ports_.Link(2, p2.SlavePath());
  PortChoice choice{"2"};
  SerialPort port(PanelProfile, choice);
  ASSERT_TRUE(port.OpenPort());
  ModalDriver driver({[&](QWidget* w) {
    Control<QComboBox>(w, kPortComboId)->setEditText("COM8");
    Click(w, kPortOkId);
    EXPECT_TRUE(w->isVisible());
    Click(w, kPortCancelId);
  }});
  ASSERT_TRUE(RunMenuPortLoop(port, choice, Chooser()));
  EXPECT_EQ(shows_, 1);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(choice.portText, "2");
  EXPECT_EQ(choice.portNumber, 2);
}

// CANCEL from the menu reopens the previous port; when that port has gone the program runs
// on with no open port and a non-zero portNumber, and the dialog is not shown again.
TEST_F(PortDialogTest, MenuCancelReopensThePreviousPortOrLeavesNoneWhenItHasGone) {
  for (bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "gone" : "present");
    shows_ = 0;
    PtyPeer p2;
    ports_.Link(2, p2.SlavePath());
    PortChoice choice{"2"};
    SerialPort port(PanelProfile, choice);
    ASSERT_TRUE(port.OpenPort());
    if (gone) ports_.Unlink(2);
    ModalDriver driver({ClickStep(kPortCancelId)});
    ASSERT_TRUE(RunMenuPortLoop(port, choice, Chooser()));
    EXPECT_EQ(shows_, 1);
    EXPECT_EQ(port.IsOpen(), !gone);
    EXPECT_EQ(choice.portText, "2");
    EXPECT_EQ(choice.portNumber, 2);
  }
}

TEST_F(PortDialogTest, UpdaterCopyIsPlacedAtItsOffsetWithItsIconAndExactGeometry) {
  PtyPeer p1;
  ports_.Link(1, p1.SlavePath());
  PortChoice choice{"4"};
  SerialPort port(UpdaterProfile, choice);
  QPixmap iconPixmap(32, 32);
  iconPixmap.fill(Qt::blue);
  const BaseUnits bu = BaseUnitsOf(WindowFont());
  ModalDriver driver({[&](QWidget* w) {
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_EQ(w->size(), DuSize(bu, 201, 121));
    EXPECT_EQ(w->pos(), owner_.mapToGlobal(QPoint(0, 0)) + DuPoint(bu, 343, 124));
    EXPECT_EQ(Control<QPushButton>(w, kPortOkId)->geometry(), DuRect(bu, 115, 15, 50, 15));
    EXPECT_EQ(Control<QPushButton>(w, kPortCancelId)->geometry(), DuRect(bu, 115, 35, 50, 15));
    EXPECT_EQ(Control<QPushButton>(w, kPortCancelId)->text().toStdString(), "CANCEL");
    auto* label = Control<QLabel>(w, kPortLabelId);
    EXPECT_EQ(label->geometry(), DuRect(bu, 15, 5, 95, 10));
    EXPECT_EQ(label->text().toStdString(), "Available Comm. Ports");
    // Each text on one line within its control at the dialog's font: none is cut.
    for (QWidget* control : std::initializer_list<QWidget*>{
             label, Control<QPushButton>(w, kPortOkId), Control<QPushButton>(w, kPortCancelId)}) {
      const QString text = control->property("text").toString();
      const QFontMetrics metrics(control->font());
      EXPECT_LE(metrics.horizontalAdvance(text), control->contentsRect().width())
          << text.toStdString() << " in " << control->width() << " pixels";
      EXPECT_LE(metrics.height(), control->contentsRect().height()) << text.toStdString();
    }
    const QRect combo = Control<QComboBox>(w, kPortComboId)->geometry();
    EXPECT_EQ(combo.topLeft(), DuPoint(bu, 15, 15));
    EXPECT_EQ(combo.width(), DuSize(bu, 70, 85).width());
    Click(w, kPortOkId);
  }});
  ASSERT_TRUE(
      RunStartupPortLoop(port, choice, Chooser(kUpdaterPortDialogOffset, QIcon(iconPixmap))));
  EXPECT_EQ(choice.portNumber, 1);
}

TEST_F(PortDialogTest, FocusComesBackToTheControlThatHadItWhenTheDialogWasDeactivated) {
  PtyPeer p1;
  ports_.Link(1, p1.SlavePath());
  PortChoice choice{"15"};
  SerialPort port(PanelProfile, choice);
  QWidget* focusAfter = nullptr;
  QWidget* okButton = nullptr;
  ModalDriver driver({[&](QWidget* w) {
    okButton = Control<QPushButton>(w, kPortOkId);
    okButton->setFocus();
    // Another window of the program (owned by the dialog, so not blocked by it) takes
    // the activation; meanwhile the dialog's focus is moved elsewhere.
    auto other = std::make_unique<QWidget>(w, Qt::Window);
    other->show();
    other->activateWindow();
    for (int i = 0; i < 50 && QApplication::activeWindow() != other.get(); ++i) {
      QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::activeWindow(), other.get());
    Control<QComboBox>(w, kPortComboId)->setFocus();
    other.reset();
    w->activateWindow();
    for (int i = 0; i < 50 && QApplication::activeWindow() != w; ++i) {
      QApplication::processEvents();
    }
    focusAfter = w->focusWidget();
    Click(w, kPortOkId);
  }});
  ASSERT_TRUE(RunStartupPortLoop(port, choice, Chooser()));
  EXPECT_EQ(focusAfter, okButton);
}

}  // namespace
}  // namespace vorn

// The loop's order for the updater, which starts with port text "4": OpenPort first, the
// dialog only when that fails.
namespace vorn {
namespace {

TEST(PortLoopTest, UpdaterTriesCom4FirstAndShowsTheDialogOnlyWhenItFails) {
  TempPorts ports;
  PtyPeer p4, p6;
  ports.Link(6, p6.SlavePath());
  for (bool com4Present : {true, false}) {
    SCOPED_TRACE(com4Present);
    if (com4Present)
      ports.Link(4, p4.SlavePath());
    else
      ports.Unlink(4);
    PortChoice choice{"4"};
    SerialPort port(UpdaterProfile, choice);
    int shows = 0;
    ChoosePortFn choose = [&](SerialPort&, PortChoice& c) {
      ++shows;
      c.portText = "6";
      return PortDialogEnd::kOk;
    };
    ASSERT_TRUE(RunStartupPortLoop(port, choice, choose));
    EXPECT_EQ(shows, com4Present ? 0 : 1);
    EXPECT_EQ(choice.portNumber, com4Present ? 4 : 6);
  }
}

}  // namespace
}  // namespace vorn
