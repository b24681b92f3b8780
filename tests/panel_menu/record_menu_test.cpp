// The File menu's record and capture export, and the keyboard's way to the menus, in the
// real window (offscreen) against the simulated test set.

#include "panel/record_menu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <regex>
#include <set>

#include "panel/control_ids.h"
#include "panel/measurement_record.h"
#include "panel/qt/cycle_graph.h"
#include "tests/panel_menu/panel_rig.h"
#include "tests/support/csv_read.h"
#include "ui/qt/window_clock.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using testing::ModalDriver;
using testing::OnFileDialog;
using testing::PanelRig;
using testing::ProcessEventsUntil;
using testing::RigOptions;
using testing::Type;
using vorn::testing::CsvRows;
using vorn::testing::ParseCsv;
using vorn::testing::ReadCsv;
using vorn::testing::ReadWholeFile;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string StatusBarText(PanelRig& rig) { return rig.window.StatusText(); }

// Chooses `path` in the save dialog `title`, after noting the name it suggested.
void ChooseInDialog(PanelRig& rig, int menuId, const char* title, const fs::path& path,
                    std::string* suggested = nullptr) {
  ModalDriver driver(
      &rig.window,
      {OnFileDialog([&](QFileDialog* dialog) {
         EXPECT_EQ(dialog->windowTitle().toStdString(), title);
         if (suggested != nullptr) {
           *suggested =
               dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString();
         }
         return true;
       }),
       Type(Q(path))});
  rig.Menu(menuId);
  EXPECT_TRUE(driver.Done());
}

size_t DataRows(const fs::path& path) {
  const CsvRows rows = ReadCsv(path);
  return rows.empty() ? 0 : rows.size() - 1;
}

// Record on: one row per status line as the unit sent it, times rising, the header once
// (also when the record is started again into the same file); record off: no more rows.
TEST(RecordMenuTest, RowsAreTheStatusLinesTheBoxesShow) {
  PanelRig rig(RigOptions{.pollPeriodMs = 200});
  ASSERT_TRUE(rig.Start());
  const fs::path path = rig.bench.Ports().Root() / "run.csv";
  std::string suggested;
  ChooseInDialog(rig, kRecordMenu, "Record Measurements", path, &suggested);
  EXPECT_TRUE(std::regex_match(suggested, std::regex(R"(vorn7q-\d{8}-\d{6}\.csv)"))) << suggested;
  EXPECT_TRUE(rig.window.IsChecked(kRecordMenu));
  EXPECT_EQ(StatusBarText(rig), "Recording to " + path.string());

  ASSERT_TRUE(ProcessEventsUntil([&] { return DataRows(path) >= 3; }, 10000));
  rig.Menu(kRecordMenu);
  EXPECT_FALSE(rig.window.IsChecked(kRecordMenu));
  EXPECT_EQ(StatusBarText(rig), "Record stopped");
  const std::string kept = ReadWholeFile(path);
  testing::ProcessEventsFor(600);
  EXPECT_EQ(ReadWholeFile(path), kept) << "no rows once unticked";

  // Started again into the same file: appended, no second header.
  ChooseInDialog(rig, kRecordMenu, "Record Measurements", path);
  const size_t before = DataRows(path);
  ASSERT_TRUE(ProcessEventsUntil([&] { return DataRows(path) >= before + 2; }, 10000));
  rig.Menu(kRecordMenu);

  const CsvRows rows = ReadCsv(path);
  EXPECT_EQ(rows[0], (std::vector<std::string>(kRecordColumns.begin(), kRecordColumns.end())));
  const CsvRows unit = ParseCsv(rig.bench.Sim().StatusLine() + "\n");
  const std::vector<std::string> sent = rig.Sent();
  EXPECT_LE(rows.size() - 1, static_cast<size_t>(std::count(sent.begin(), sent.end(), "m?")));
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 9u);
    EXPECT_NE(rows[i][0], "time") << "one header only";
    EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 1, rows[i].end()), unit[0]);
    if (i > 1) {
      EXPECT_LT(rows[i - 1][0], rows[i][0]);
    }
  }
  // The boxes showed the same line.
  EXPECT_EQ(rig.window.GetText(kInputFrequencyBox), unit[0][0]);
}

// A record onto a full device: the first row fails, the record stops and the status bar
// says why; the panel goes on polling and showing.
TEST(RecordMenuTest, AFullDeviceStopsTheRecordNotThePanel) {
  PanelRig rig(RigOptions{.pollPeriodMs = 200});
  ASSERT_TRUE(rig.Start());
  // Once the unit answers: a change of the link's state would take the status bar's line.
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return rig.engine.Link().state == LinkState::kAnswering; }, 10000));
  // The dialog adds ".csv" to a name without one: a link so named leads to the device.
  const fs::path full = rig.bench.Ports().Root() / "full.csv";
  fs::create_symlink("/dev/full", full);
  ChooseInDialog(rig, kRecordMenu, "Record Measurements", full);
  EXPECT_EQ(StatusBarText(rig), "Recording to " + full.string());
  ASSERT_TRUE(ProcessEventsUntil([&] { return !rig.window.IsChecked(kRecordMenu); }, 10000));
  EXPECT_EQ(StatusBarText(rig), "Record stopped: " + full.string() + ": No space left on device");
  EXPECT_FALSE(rig.engine.State().record.Active());

  rig.ClearSent();
  rig.window.SetText(kInputFrequencyBox, "");
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return !rig.window.GetText(kInputFrequencyBox).empty(); }, 10000));
  const std::vector<std::string> sent = rig.Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "m?"), sent.end());
}

// The link drops under a running record (the adapter pulled, and put back or not): the
// record gets a marker row for each change, in the form the command line's record has,
// between the status lines' rows.
struct LinkMarkerCase {
  const char* name;
  const char* fault;  // the start-up takes 10 requests, the polls come after them
  std::vector<std::string> markers;
  bool rowsAfter;  // status lines recorded again after the last marker
};

void PrintTo(const LinkMarkerCase& c, std::ostream* out) { *out << c.name; }

class RecordLinkMarkers : public ::testing::TestWithParam<LinkMarkerCase> {};

TEST_P(RecordLinkMarkers, EachChangeOfTheLinkIsAMarkerRow) {
  const LinkMarkerCase& c = GetParam();
  WindowClock clock;
  RigOptions options;
  options.clock = &clock;
  options.pollPeriodMs = kPollPeriodMs;
  options.unit.faults = {c.fault};
  PanelRig rig(options);
  ASSERT_TRUE(rig.Start());
  const fs::path path = rig.bench.Ports().Root() / "run.csv";
  ChooseInDialog(rig, kRecordMenu, "Record Measurements", path);
  ASSERT_TRUE(rig.window.IsChecked(kRecordMenu));
  const auto markers = [&] {
    std::vector<std::string> found;
    for (const auto& row : ReadCsv(path)) {
      if (row.size() > 1 && row[1].rfind('#', 0) == 0) found.push_back(row[1]);
    }
    return found;
  };
  ASSERT_TRUE(ProcessEventsUntil([&] { return markers() == c.markers; }, 20000))
      << ReadWholeFile(path);
  if (c.rowsAfter) {
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
          const CsvRows rows = ReadCsv(path);
          return !rows.empty() && rows.back()[1].rfind('#', 0) != 0;
        },
        10000));
  } else {
    // Two more ticks: the device stays gone, and nothing is recorded.
    testing::ProcessEventsFor(2 * kPollPeriodMs);
  }
  rig.Menu(kRecordMenu);

  const CsvRows rows = ReadCsv(path);
  ASSERT_GE(rows.size(), 2u);
  std::vector<std::string> kinds;  // "row" for a status line, else the marker
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 9u) << "row " << i;
    if (i > 1) {
      EXPECT_LE(rows[i - 1][0], rows[i][0]) << "times in order";
    }
    if (rows[i][1].rfind('#', 0) != 0) {
      if (kinds.empty() || kinds.back() != "row") kinds.push_back("row");
      continue;
    }
    kinds.push_back(rows[i][1]);
    EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 2, rows[i].end()),
              std::vector<std::string>(7, ""));
  }
  std::vector<std::string> want = {"row"};
  want.insert(want.end(), c.markers.begin(), c.markers.end());
  if (c.rowsAfter) want.push_back("row");
  EXPECT_EQ(kinds, want);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordLinkMarkers,
    ::testing::Values(LinkMarkerCase{"replug", "replug:14", {"#disconnected", "#back"}, true},
                      LinkMarkerCase{"unplug", "unplug:14", {"#disconnected"}, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Blue pixels of the trace.
std::vector<QPoint> TracePixels(const QImage& image) {
  std::vector<QPoint> points;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == qRgb(0, 0, 255)) points.emplace_back(x, y);
    }
  }
  return points;
}

TEST(RecordMenuTest, TheCaptureIsSavedAsCsvAndAsThePictureDrawn) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  EXPECT_FALSE(rig.window.IsEnabled(kSaveCaptureMenu)) << "nothing to save yet";
  EXPECT_FALSE(rig.window.IsEnabled(kSaveCapturePictureMenu));
  rig.bench.Sim().SetCaptureReply("11", "3300,3200,3100,3000,2900,2800,2700,2600,2500,2400,2300");
  rig.Click(kUpdateButton);
  ASSERT_TRUE(rig.window.IsEnabled(kSaveCaptureMenu));
  ASSERT_TRUE(rig.window.IsEnabled(kSaveCapturePictureMenu));

  // Suggested with the time, so that one capture never takes the place of another.
  const std::regex stamped(R"(capture-\d{8}-\d{6}\.(csv|png))");
  std::string suggested;
  const fs::path csv = rig.bench.Ports().Root() / "pulse.csv";
  ChooseInDialog(rig, kSaveCaptureMenu, "Save Capture", csv, &suggested);
  EXPECT_TRUE(std::regex_match(suggested, stamped)) << suggested;
  const CsvRows rows = ReadCsv(csv);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"cycle", "period_ticks", "frequency_khz"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "3300", "12.12"}));
  EXPECT_EQ(rows[11], (std::vector<std::string>{"11", "2300", "17.39"}));
  EXPECT_EQ(StatusBarText(rig), "Capture saved to " + csv.string());

  const fs::path png = rig.bench.Ports().Root() / "pulse.png";
  ChooseInDialog(rig, kSaveCapturePictureMenu, "Save Capture Picture", png, &suggested);
  EXPECT_TRUE(std::regex_match(suggested, stamped)) << suggested;
  const QImage saved(Q(png), "PNG");
  const QImage& drawn = rig.window.Graph()->Canvas();
  ASSERT_FALSE(saved.isNull());
  // The graph as drawn, and under it a line of text: the caption.
  ASSERT_EQ(saved.width(), drawn.width());
  ASSERT_GT(saved.height(), drawn.height());
  const std::vector<QPoint> trace = TracePixels(drawn);
  ASSERT_FALSE(trace.empty());
  const QPoint middle = trace[trace.size() / 2];
  EXPECT_EQ(saved.pixel(middle), qRgb(0, 0, 255));
  EXPECT_EQ(TracePixels(saved).size(), trace.size());
  int captionInk = 0;
  for (int y = drawn.height(); y < saved.height(); ++y) {
    for (int x = 0; x < saved.width(); ++x) captionInk += qGray(saved.pixel(x, y)) < 128;
  }
  EXPECT_GT(captionInk, 20) << "a caption under the graph";
  const std::string caption =
      CapturePictureCaption(rig.engine.State(), std::chrono::system_clock::now());
  EXPECT_NE(caption.find("  COM15  11 cycles"), std::string::npos) << caption;
}

// Alt and a title's letter, and F10, reach the menus; the letters of the new items too.
TEST(RecordMenuTest, TheKeyboardReachesTheMenus) {
  SetUpDialogLook();  // the program's style, before the menu bar is made
  PanelRig rig;
  rig.window.show();
  rig.window.activateWindow();
  QApplication::processEvents();
  QMenu* file = rig.window.MenuBar()->actions()[0]->menu();
  for (const QKeyCombination& key : {QKeyCombination(Qt::AltModifier, Qt::Key_F),
                                     QKeyCombination(Qt::NoModifier, Qt::Key_F10)}) {
    QTest::keyClick(&rig.window, key.key(), key.keyboardModifiers());
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activePopupWidget() == file; }))
        << "key " << key.toCombined();
    QTest::keyClick(file, Qt::Key_Escape);
    ProcessEventsUntil([] { return QApplication::activePopupWidget() == nullptr; });
  }
  // Alt alone: the menu bar under the arrow keys, its first title highlighted.
  QWidget* focus =
      QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &rig.window;
  // As the platform delivers Alt: its shortcut check, then its release.
  QKeyEvent altDown(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(focus, &altDown);
  QApplication::sendEvent(focus, &altUp);
  EXPECT_EQ(rig.window.MenuBar()->activeAction(), rig.window.MenuBar()->actions()[0]);
  QTest::keyClick(rig.window.MenuBar(), Qt::Key_Escape);
  // Each item of File has a letter of its own.
  std::set<QChar> letters;
  for (QAction* action : file->actions()) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    const qsizetype amp = text.indexOf('&');
    ASSERT_GE(amp, 0) << text.toStdString();
    EXPECT_TRUE(letters.insert(text[amp + 1].toLower()).second) << text.toStdString();
  }
  // Open, Save, Record, Capture, Capture Picture, Run Test Plan.
  EXPECT_EQ(letters.size(), 6u);
}

}  // namespace
}  // namespace vorn::panel
