// The control panel's window under the offscreen platform: layout in dialog units, fonts,
// ranges, and which operator actions become events.

#include "panel/qt/panel_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "panel/qt/cycle_graph.h"
#include "tests/support/temp_ports.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/port_dialog.h"

namespace vorn::panel {
namespace {

// Recorder implements PanelEvents and keeps every callback in arrival order, so each test can
// compare the exact sequence the window raised. For kEnterCommand it also stores which control had
// the focus at that moment, because tests move the focus again before checking.
struct Recorder : PanelEvents {
  explicit Recorder(PanelWindow& w) : window(w) {}
  void OnTrackMoved(int id, int pos) override { moves.emplace_back(id, pos); }
  void OnCommand(int id, int code) override {
    commands.emplace_back(id, code);
    // The focus is read inside the callback, not later. enterFocus therefore gets one entry per
    // Enter command, in the same order as commands.
    if (id == kEnterCommand) enterFocus.push_back(window.FocusedControl());
  }
  void OnActivate(bool active) override { activations.push_back(active); }
  void OnTimer() override { ++ticks; }

  // This is a reference to the fixture's window, not a copy. In the fixture window_ is declared
  // before events_, so the window is built first and destroyed last, outliving the recorder that
  // queries it.
  PanelWindow& window;
  std::vector<std::pair<int, int>> moves;
  std::vector<std::pair<int, int>> commands;
  std::vector<int> enterFocus;
  std::vector<bool> activations;
  int ticks = 0;
};

// Pumps the Qt event loop until done() holds or 200 rounds pass, each up to 10 ms of processing
// plus a 1 ms sleep. A condition that never holds ends the wait instead of hanging, and callers
// assert the condition afterwards.
template <typename Done>
void ProcessEventsUntil(Done done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

// sendEvent delivers the press synchronously, with no matching release, so the control's handlers
// have run when Key returns and no event loop pass is needed.
void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Every test builds its own PanelWindow and Recorder, so each starts with empty records.
class PanelWindowTest : public ::testing::Test {
 protected:
  // The look the program sets up before building its window.
  static void SetUpTestSuite() { SetUpDialogLook(); }
  // events_ is already constructed here, since members are initialised before the constructor body
  // runs.
  PanelWindowTest() { window_.SetEvents(&events_); }

  // Looks a control up by id and casts it to the expected widget type. A missing id or a wrong
  // type yields nullptr and a non-fatal failure naming the id; the test itself then carries on.
  template <typename T>
  T* Get(int id) {
    auto* control = qobject_cast<T*>(window_.Control(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }

  PanelWindow window_;
  Recorder events_{window_};
};

// The status bar sits under the controls, whose places stay, in two parts: a message never
// hides the link. A stale box keeps its text and stays usable, only its text is greyed.
TEST_F(PanelWindowTest, StatusBarUnderTheControlsAndStaleBoxesGreyed) {
  window_.show();
  QStatusBar* bar = window_.StatusBar();
  ASSERT_NE(bar, nullptr);
  // The bar's top must be at or below the client area's last pixel row, so the status bar lies
  // outside the area the controls are placed in.
  EXPECT_GE(bar->y(), window_.ClientArea()->geometry().bottom());
  EXPECT_EQ(window_.ClientArea()->y(), window_.MenuBar()->height());
  auto* label = bar->findChild<QLabel*>(QStringLiteral("status"));
  auto* link = bar->findChild<QLabel*>(QStringLiteral("link"));
  ASSERT_NE(label, nullptr);
  ASSERT_NE(link, nullptr);
  window_.ShowLink("COM15 \u00b7 disconnected since 12:54:19");
  window_.SetStatusText("No capture: the unit did not answer");
  QApplication::processEvents();
  EXPECT_EQ(link->text(), QStringLiteral("COM15 \u00b7 disconnected since 12:54:19"));
  EXPECT_EQ(label->text(), QStringLiteral("No capture: the unit did not answer"));
  EXPECT_TRUE(link->isVisible()) << "a message never hides the link";
  EXPECT_TRUE(label->isVisible());
  // right() < left() + 1 means the link ends before the label starts: the two parts sit side by
  // side, link first, without overlapping.
  EXPECT_LT(link->geometry().right(), label->geometry().left() + 1);

  auto* box = Get<QLineEdit>(1023);
  window_.SetText(1023, "50.000");
  // The normal text colour is taken before marking the box stale. This lets the test check both
  // that staleness changes the colour and that clearing it restores exactly that colour.
  const QColor current = box->palette().color(QPalette::Active, QPalette::Text);
  window_.SetStale(1023, true);
  EXPECT_TRUE(window_.IsStale(1023));
  EXPECT_NE(box->palette().color(QPalette::Active, QPalette::Text), current);
  EXPECT_EQ(box->text(), QStringLiteral("50.000"));
  EXPECT_TRUE(box->isEnabled());
  window_.SetStale(1023, false);
  EXPECT_FALSE(window_.IsStale(1023));
  EXPECT_EQ(box->palette().color(QPalette::Active, QPalette::Text), current);
  // An empty message leaves the label with an empty QString, not a placeholder.
  window_.SetStatusText("");
  EXPECT_EQ(label->text(), QString());
}

TEST_F(PanelWindowTest, TitleFixedSizeMenuAndIcon) {
  window_.show();
  // The title is assembled from padding runs of fixed lengths, so the exact spacing between its
  // parts is checked, not only its words.
  const std::string title = "Quorvane" + std::string(8, ' ') + "VORN-7Q/2C Control " + "Panel" +
                            std::string(9, ' ') + "Ver.:" + std::string(2, ' ') + "1.0.1.0.3";
  EXPECT_EQ(window_.windowTitle().toStdString(), title);
  // Equal minimum and maximum sizes make the window non-resizable.
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window_.windowIcon().isNull());

  // File: Open File 1115, Save File 1116, a separator, then the record (a check item) and
  // the capture's two exports (enabled once a capture is drawn), a separator and the test
  // plan's run; Comm Port 1128 on the
  // bar. Each title and item has its letter for Alt.
  const QList<QAction*> bar = window_.MenuBar()->actions();
  // The menu actions carry their command id as decimal text in objectName; the checks below match
  // items by it.
  ASSERT_EQ(bar.size(), 2);
  EXPECT_EQ(bar[0]->text().toStdString(), "&File");
  EXPECT_EQ(bar[1]->text().toStdString(), "&Comm Port");
  EXPECT_EQ(bar[1]->objectName().toStdString(), "1128");
  const QList<QAction*> file = bar[0]->menu()->actions();
  struct Item {
    const char* text;
    const char* id;
    bool checkable, enabled;
  };
  // Separator rows are written with empty text and empty id, and the separator action must report
  // both.
  const std::vector<Item> items = {{"&Open File", "1115", false, true},
                                   {"&Save File", "1116", false, true},
                                   {"", "", false, true},
                                   {"&Record Measurements...", "1129", true, true},
                                   {"Save &Capture...", "1130", false, false},
                                   {"Save Capture &Picture...", "1131", false, false},
                                   {"", "", false, true},
                                   {"Run &Test Plan...", "1132", false, true}};
  ASSERT_EQ(file.size(), static_cast<qsizetype>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    // A row whose text starts with '\0' marks a separator, which ties isSeparator to the table's
    // empty entries.
    EXPECT_EQ(file[i]->isSeparator(), items[i].text[0] == '\0');
    EXPECT_EQ(file[i]->text().toStdString(), items[i].text);
    EXPECT_EQ(file[i]->objectName().toStdString(), items[i].id);
    EXPECT_EQ(file[i]->isCheckable(), items[i].checkable);
    EXPECT_EQ(file[i]->isEnabled(), items[i].enabled);
  }
  // The client area starts under the menu bar.
  EXPECT_EQ(window_.ClientArea()->y(), window_.MenuBar()->height());
}

// The File menu, opened, shows its separator as a line under "Save File", above the record.
TEST_F(PanelWindowTest, TheFileMenuShowsItsSeparatorUnderSaveFile) {
  window_.show();
  QMenu* menu = window_.MenuBar()->actions()[0]->menu();
  ASSERT_NE(menu, nullptr);
  // The test waits until the menu reports visible before measuring, because item rectangles come
  // from its laid-out state.
  menu->popup(window_.mapToGlobal(QPoint(0, 0)));
  ProcessEventsUntil([&] { return menu->isVisible(); });
  ASSERT_TRUE(menu->isVisible());
  const QList<QAction*> file = menu->actions();
  ASSERT_EQ(file.size(), 8);
  const QRect save = menu->actionGeometry(file[1]);
  const QRect separator = menu->actionGeometry(file[2]);
  EXPECT_TRUE(file[2]->isVisible());
  // A non-empty rectangle means the separator takes vertical space; the next two comparisons put
  // it between the Save File row and the record row.
  EXPECT_FALSE(separator.isEmpty()) << "the separator takes a line of the menu";
  EXPECT_GT(separator.top(), save.top());
  EXPECT_LT(separator.bottom(), menu->actionGeometry(file[3]).top());
  menu->close();
}

// With DejaVu Sans Condensed at 8 points (6 x 13 base units) a horizontal unit is 1.5 px
// and a vertical unit 1.625 px; each corner is rounded on its own, halves away from zero.
TEST_F(PanelWindowTest, ControlsSitAtTheirDialogUnitRectanglesInTheWindowFont) {
  const BaseUnits bu = BaseUnitsOf(window_.Fonts().window);
  // GTEST_SKIP returns from the test body, so with another face neither the fixed pixels nor the
  // table loop run.
  if (DialogFace() != "DejaVu Sans Condensed") GTEST_SKIP() << "expected pixels are for DejaVu";
  ASSERT_EQ(bu.x, 6);
  ASSERT_EQ(bu.y, 13);
  // 623 horizontal units times 1.5 is 934.5, which rounds away from zero to 935. 286 vertical
  // units times 1.625 is 464.75, which rounds to 465.
  EXPECT_EQ(window_.ClientArea()->size(), QSize(935, 465));  // 623 x 286 units
  // Refresh worked through: the left edge is 545 × 1.5 = 817.5, rounded to 818, and the right edge
  // is 595 × 1.5 = 892.5, rounded to 893, so the width is 75. For the 1-unit line, the top is 120
  // × 1.625 = 195 and the bottom is 121 × 1.625 = 196.625, rounded to 197, so the height is 2 px.
  const std::vector<std::pair<int, QRect>> expected = {
      {1001, QRect(818, 276, 75, 25)},  // Refresh 545,170 50x15
      {1204, QRect(15, 16, 398, 147)},  // graph 10,10 265x90
      {1088, QRect(240, 195, 135, 2)},  // line 160,120 90x1
      {1017, QRect(45, 260, 38, 154)},  // track bar 30,160 25x95
      {1224, QRect(780, 0, 39, 33)},    // icon 520,0 26x20
  };
  for (const auto& [id, rect] : expected) {
    EXPECT_EQ(window_.Control(id)->geometry(), rect) << id;
  }
  // Every control of the table, in the window font's units.
  for (const PanelControlSpec& row : PanelControls()) {
    EXPECT_EQ(window_.Control(row.id)->geometry(), DuRect(bu, row.x, row.y, row.w, row.h))
        << row.id;
  }

  // Fonts: 8-point window font (11 px); 10 points (13 px) bold, regular, bold italic.
  const QFont button = window_.Control(1001)->font();
  // QFont::pixelSize returns -1 for a font sized in points, so these checks require fonts set in
  // pixels.
  EXPECT_EQ(button.pixelSize(), 11);
  const QFont unit = window_.Control(1002)->font();
  EXPECT_EQ(unit.pixelSize(), 13);
  EXPECT_TRUE(unit.bold());
  const QFont box = window_.Control(1015)->font();
  EXPECT_EQ(box.pixelSize(), 13);
  EXPECT_FALSE(box.bold() || box.italic());
  const QFont heading = window_.Control(1037)->font();
  EXPECT_EQ(heading.pixelSize(), 13);
  EXPECT_TRUE(heading.bold() && heading.italic());
  EXPECT_EQ(QFontInfo(box).family().toStdString(), "DejaVu Sans Condensed");
}

TEST_F(PanelWindowTest, TrackBarsBoxesAndButtonsStartAsBuilt) {
  // Each tuple is id, minimum, maximum.
  const std::vector<std::tuple<int, int, int>> ranges = {
      {1017, -20, 20}, {1019, 0, 99},  {1020, 5, 5000}, {1021, 0, 255},
      {1057, 5, 5000}, {1058, 0, 255}, {1075, 0, 50},   {1082, 0, 50}};
  for (const auto& [id, min, max] : ranges) {
    auto* track = Get<QSlider>(id);
    EXPECT_EQ(track->minimum(), min) << id;
    EXPECT_EQ(track->maximum(), max) << id;
    EXPECT_EQ(track->orientation(), Qt::Vertical);
    // Inverted appearance on a vertical slider puts the minimum at the top instead of Qt's default
    // bottom.
    EXPECT_TRUE(track->invertedAppearance()) << "minimum at the top";
    EXPECT_EQ(track->tickPosition(), QSlider::TicksLeft);
    // A tick interval equal to the whole span puts marks only at the two ends; for 1020 that
    // interval is 4995.
    EXPECT_EQ(track->tickInterval(), max - min) << "ticks at the two ends only";
  }
  for (int id : {1023, 1024, 1025, 1026}) EXPECT_TRUE(Get<QLineEdit>(id)->isReadOnly()) << id;
  for (int id : {1015, 1094, 1194}) EXPECT_FALSE(Get<QLineEdit>(id)->isReadOnly()) << id;
  for (int id : {1209, 1212}) EXPECT_FALSE(window_.IsEnabled(id)) << id;
  EXPECT_TRUE(window_.IsEnabled(1207));
  EXPECT_TRUE(window_.IsChecked(1002));
  EXPECT_FALSE(window_.IsChecked(1003) || window_.IsChecked(1005));
  EXPECT_EQ(window_.GetText(1023), "TB9");
  EXPECT_EQ(window_.GetText(1033), "Depth Ft");
}

TEST_F(PanelWindowTest, LogicChangesRaiseNoEventsWhileOperatorStepsDo) {
  // These are programmatic setters, and none may raise OnTrackMoved or OnCommand, as the two
  // checks below confirm.
  window_.SetTrackPos(1020, 100);
  window_.SetTrackPos(1017, -7);
  window_.SetChecked(1005, true);
  window_.SetChecked(1039, true);
  window_.SetText(1015, "10.0");
  EXPECT_TRUE(events_.moves.empty());
  EXPECT_TRUE(events_.commands.empty());
  EXPECT_EQ(window_.TrackPos(1017), -7);
  // Checking 1005 clears 1002, which starts checked, and produces no command.
  EXPECT_FALSE(window_.IsChecked(1002)) << "option buttons stay exclusive";

  auto* bottom = Get<QSlider>(1020);
  // Traced: the position is 100 from SetTrackPos, and one step moves it to 101. The page up is a
  // fifth of 4995, i.e. 999, so 101 − 999 would be below the minimum and clamps to 5.
  Key(bottom, Qt::Key_Down);    // one step towards the bottom end: deeper
  Key(bottom, Qt::Key_PageUp);  // one page towards the minimum, a fifth of the range
  // A drag: every step is reported, and the thumb let go once more.
  bottom->setSliderDown(true);
  for (int pos : {50, 51, 52}) bottom->setSliderPosition(pos);
  bottom->setSliderDown(false);
  // Six moves are expected: 101 from the key step, 5 from the clamped page step, then 50, 51 and
  // 52 from the drag, and 52 again on release.
  EXPECT_EQ(events_.moves,
            (std::vector<std::pair<int, int>>{
                {1020, 101}, {1020, 5}, {1020, 50}, {1020, 51}, {1020, 52}, {1020, 52}}));
  EXPECT_EQ(window_.TrackPos(1020), 52);
}

TEST_F(PanelWindowTest, EnterActsOnTheFocusedControlAndNeverPressesAButton) {
  window_.show();
  // The test waits for activation before moving the focus and sending keys.
  ProcessEventsUntil([&] { return window_.isActiveWindow(); });
  auto* box = Get<QLineEdit>(1015);
  box->setFocus();
  Key(box, Qt::Key_Return);
  Key(box, Qt::Key_Enter);
  auto* check = Get<QAbstractButton>(1039);
  check->setFocus();
  Key(check, Qt::Key_Return);
  // Escape goes to the box while the check box has the focus; it must add no command and must not
  // close the window.
  Key(box, Qt::Key_Escape);
  EXPECT_EQ(events_.commands, (std::vector<std::pair<int, int>>{
                                  {kEnterCommand, 0}, {kEnterCommand, 0}, {kEnterCommand, 0}}));
  // Both Return and Enter from the line edit, and Return from the check box, give kEnterCommand
  // with code 0, each recorded with the control that held the focus.
  EXPECT_EQ(events_.enterFocus, (std::vector<int>{1015, 1015, 1039}));
  EXPECT_TRUE(window_.isVisible()) << "neither Enter nor Escape ends the window";

  // A push button that has the focus is pressed by Enter, as by a click.
  events_.commands.clear();
  auto* refresh = Get<QAbstractButton>(1001);
  refresh->setFocus();
  Key(refresh, Qt::Key_Return);
  // A focused push button turns Return into its own id, not into kEnterCommand.
  EXPECT_EQ(events_.commands, (std::vector<std::pair<int, int>>{{1001, 0}}));
}

TEST_F(PanelWindowTest, ClicksAndMenuCommandsBecomeCommands) {
  // click() follows the button's clicked path like an operator click, so unlike SetChecked each
  // call must produce a command with code 0.
  Get<QAbstractButton>(1003)->click();
  Get<QAbstractButton>(1102)->click();
  Get<QAbstractButton>(8)->click();
  // findChildren searches recursively, so the loop also reaches actions owned by the bar's menus;
  // only the two ids are triggered.
  for (QAction* action : window_.MenuBar()->findChildren<QAction*>()) {
    if (action->objectName() == "1128" || action->objectName() == "1116") action->trigger();
  }
  // Sorting removes any dependence on the order in which clicks and menu triggers are delivered;
  // only the set of commands is compared.
  std::sort(events_.commands.begin(), events_.commands.end());
  EXPECT_EQ(events_.commands,
            (std::vector<std::pair<int, int>>{{8, 0}, {1003, 0}, {1102, 0}, {1116, 0}, {1128, 0}}));
  EXPECT_TRUE(window_.IsChecked(1003));
  EXPECT_FALSE(window_.IsChecked(1002));
  EXPECT_TRUE(window_.IsChecked(1102));
}

// Activating a second window and then the panel again forces a deactivation followed by an
// activation. Only the last two recorded entries are fixed, false then true, and at least three
// must exist.
TEST_F(PanelWindowTest, ActivationTimerAndPostsFromAnotherThread) {
  window_.show();
  ProcessEventsUntil([&] { return window_.isActiveWindow(); });
  QWidget other;
  other.show();
  other.activateWindow();
  ProcessEventsUntil([&] { return QApplication::activeWindow() == &other; });
  window_.activateWindow();
  ProcessEventsUntil([&] { return window_.isActiveWindow(); });
  ASSERT_GE(events_.activations.size(), 3u);
  EXPECT_EQ(events_.activations.back(), true);
  EXPECT_EQ(events_.activations[events_.activations.size() - 2], false);

  // The interval is 10 ms, and waiting for two ticks shows the timer repeats. The timer is stopped
  // before the assertion so later processing adds no ticks.
  window_.StartPollTimer(10);
  ProcessEventsUntil([&] { return events_.ticks >= 2; });
  window_.StopPollTimer();
  EXPECT_GE(events_.ticks, 2);

  std::atomic<bool> ranOnUi{false};
  // PostToUi is called from a plain std::thread, but the lambda must run on the application's
  // thread, which ranOnUi records. join only guarantees that the post was made, so the event loop
  // is then pumped until the lambda has run.
  std::thread reader([&] {
    window_.PostToUi([&] {
      window_.SetText(1023, "12.345");
      ranOnUi = QThread::currentThread() == QApplication::instance()->thread();
    });
  });
  reader.join();
  ProcessEventsUntil([&] { return ranOnUi.load(); });
  EXPECT_TRUE(ranOnUi);
  EXPECT_EQ(window_.GetText(1023), "12.345");
}

TEST_F(PanelWindowTest, GraphDrawsScaledLinesAndText) {
  CycleGraph* graph = window_.Graph();
  window_.GraphClear();
  // The text check below relies on this scale running y from 0 at the bottom to 90 at the top; y
  // 45 is then the middle row.
  window_.GraphSetScale(0, 90, 265, 0);
  // This copy of the cleared, scaled canvas is used at the end to show that GraphClear returns to
  // exactly this image.
  const QImage blank = graph->Canvas();
  window_.GraphLine(0, 45, 265, 45, {0, 0, 255});
  window_.GraphPrint(5, 85, "17KHZ");
  const QImage& canvas = graph->Canvas();
  const int mid = canvas.height() / 2;
  int blue = 0;
  // Counts pure blue pixels on the middle row; the line must cover the whole row save at most one
  // pixel.
  for (int x = 0; x < canvas.width(); ++x) blue += canvas.pixelColor(x, mid) == QColor(0, 0, 255);
  EXPECT_GE(blue, canvas.width() - 1);
  // Two rows below the line must still be white, which shows the line is one pixel thick and the
  // cleared background is white.
  EXPECT_EQ(canvas.pixelColor(canvas.width() / 2, mid + 2), QColor(Qt::white)) << "one pixel wide";
  // The text's top-left corner is near the top-left of the surface (y 85 of 90).
  int dark = 0;
  // Only the top-left quarter is scanned, counting pixels darker than mid-grey; more than 10 means
  // the text landed there.
  for (int y = 0; y < canvas.height() / 4; ++y) {
    for (int x = 0; x < canvas.width() / 4; ++x) dark += qGray(canvas.pixel(x, y)) < 128;
  }
  EXPECT_GT(dark, 10);
  window_.GraphClear();
  EXPECT_EQ(graph->Canvas(), blank);
}

// "Comm Port" shows the port dialog at the panel's offset from the client area, below the
// menu bar, with the panel blocked behind it.
TEST_F(PanelWindowTest, PortDialogSitsAtThePanelOffsetFromTheClientArea) {
  vorn::testing::TempPorts ports;
  vorn::testing::PtyPeer peer;
  // Port 7 is linked to the slave side of a pty, so it opens without hardware.
  ports.Link(7, peer.SlavePath());
  window_.show();
  ProcessEventsUntil([&] { return window_.isActiveWindow(); });
  PortChoice choice{"7"};
  SerialPort port(PanelProfile, choice);
  // The port is opened before the menu loop so that CANCEL has a previous port to reopen.
  ASSERT_TRUE(port.OpenPort());
  const BaseUnits bu = BaseUnitsOf(window_.Fonts().window);
  QPoint shownAt;
  std::string title;
  QWidget* modal = nullptr;
  QTimer driver;
  // RunMenuPortLoop blocks while the dialog is shown, so a 5 ms timer finds the modal widget. The
  // callback records it once, guarded by modal, and clicks CANCEL to end the dialog.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w == &window_ || modal != nullptr) return;
    modal = w;
    // The position is taken relative to the client area's global top-left corner, and must equal
    // the panel offset 355,79 in dialog units.
    shownAt = w->pos() - window_.ClientArea()->mapToGlobal(QPoint(0, 0));
    title = w->windowTitle().toStdString();
    w->findChild<QAbstractButton*>(QString::number(kPortCancelId))->click();
  });
  driver.start(5);
  std::vector<int> ended;
  ASSERT_TRUE(
      RunMenuPortLoop(port, choice, window_.PortDialog([&](int c) { ended.push_back(c); })));
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(title, "VORN -7Q COMM. PORT SELECT");
  EXPECT_EQ(shownAt, DuPoint(bu, 355, 79));
  EXPECT_TRUE(port.IsOpen()) << "CANCEL reopened the previous port";
  // CANCEL from the menu must not report an end of the program.
  EXPECT_TRUE(ended.empty());
}

// The window as the README shows it.
TEST_F(PanelWindowTest, RendersToPng) {
  window_.GraphClear();
  window_.GraphSetScale(0, 90, 265, 0);
  window_.GraphPrint(5, 15, "12KHZ");
  window_.GraphPrint(5, 85, "17KHZ");
  window_.GraphPrint(235, 15, "11cyc");
  window_.GraphSetScale(1, 18.39, 11, 11.12);
  // Each point is 40000 / (3300 − 100(i − 1)): i = 1 gives about 12.12, and i = 11 gives 40000 /
  // 2300, about 17.39. Each segment joins consecutive points.
  double previous = 40000.0 / 3300;
  for (int i = 2; i <= 11; ++i) {
    const double f = 40000.0 / (3300 - 100 * (i - 1));
    window_.GraphLine(i - 1, previous, i, f, {0, 0, 255});
    previous = f;
  }
  window_.show();
  const QString dir = QStringLiteral(VORN_SCREENSHOT_DIR);
  // mkpath creates the folder with its parents and also succeeds when it already exists.
  ASSERT_TRUE(QDir().mkpath(dir));
  const QPixmap shot = window_.grab();
  // grab renders the window widget itself, so the image must have the window's size.
  EXPECT_EQ(shot.size(), window_.size());
  EXPECT_TRUE(shot.save(dir + "/panel_window.png"));
}

}  // namespace
}  // namespace vorn::panel
