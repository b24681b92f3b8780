// The File menu through its dialogs, in the real window against the simulated test set.

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "panel/control_ids.h"
#include "tests/panel_menu/panel_rig.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using testing::Answer;
using testing::Cancel;
using testing::ModalDriver;
using testing::OnFileDialog;
using testing::PanelRig;
using testing::Type;

auto Tie(const PanelSettings& s) {
  return std::tie(s.Commport, s.Freq_Shift, s.Width_Stretch, s.Fish_Echo, s.Fish_Depth,
                  s.Fish_Reply_Level, s.Bottom_Depth, s.Bottom_Reply_Level, s.Depth_Units,
                  s.LastFileLoaded, s.LastFileSaved);
}

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Settings unlike the defaults in every value, applied to the window and the unit.
Texts ApplyOtherSettings(PanelRig& rig) {
  PanelSettings& s = rig.engine.Settings();
  s.Freq_Shift = {"1", "-5"};
  s.Width_Stretch = {"1", "12"};
  s.Fish_Echo = {"1", "5", "7"};
  s.Fish_Depth = "12.5";
  s.Fish_Reply_Level = "12.5";
  s.Bottom_Depth = "40";
  s.Bottom_Reply_Level = "25";
  s.Depth_Units = "cm";
  rig.ClearSent();
  rig.engine.ApplySettings();
  return rig.Sent();
}

TEST(FileMenuTest, DialogsOpenInTheCurrentFolderAtTheirPlaceAndCancelChangesNothing) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  struct Case {
    int menu;
    std::string title;
    int offset;
    QFileDialog::AcceptMode mode;
  };
  for (const Case& c : {Case{kOpenFileMenu, "Open File", 200, QFileDialog::AcceptOpen},
                        Case{kSaveFileMenu, "Save File", 30, QFileDialog::AcceptSave}}) {
    SCOPED_TRACE(c.title);
    rig.bench.Sim().ClearJournal();
    const PanelSettings before = rig.engine.Settings();
    bool seen = false;
    ModalDriver driver(
        &rig.window,
        {OnFileDialog([&](QFileDialog* dialog) {
           seen = true;
           EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
           EXPECT_EQ(dialog->parentWidget(), &rig.window);
           EXPECT_EQ(dialog->frameGeometry().topLeft() - rig.window.frameGeometry().topLeft(),
                     QPoint(c.offset, c.offset));
           EXPECT_EQ(dialog->acceptMode(), c.mode);
           EXPECT_EQ(dialog->directory().absolutePath(), QDir::currentPath());
           EXPECT_EQ(dialog->nameFilters(), (QStringList{"Script (*.scp)", "INIT (*.ini)"}));
           // The list shows the descriptions alone.
           EXPECT_EQ(dialog->selectedNameFilter(), "Script");
           EXPECT_EQ(dialog->defaultSuffix(), "scp");
           EXPECT_TRUE(dialog->findChild<QLineEdit*>("fileNameEdit")->text().isEmpty());
           return true;
         }),
         Cancel()});
    rig.Menu(c.menu);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(rig.Sent().empty()) << ::testing::PrintToString(rig.Sent());
    EXPECT_EQ(Tie(rig.engine.Settings()), Tie(before));
  }
}

TEST(FileMenuTest, SaveThenOpenGivesBackTheSettingsAndSendsTheWholeSet) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  // One status line first, so the frequency shift is worked out from a measured input.
  rig.engine.OnPollTimer();
  ASSERT_TRUE(
      testing::ProcessEventsUntil([&] { return rig.window.GetText(kInputFrequencyBox) != "TB9"; }));
  const Texts applied = ApplyOtherSettings(rig);
  // The bottom echo boxes show what the unit reports, here as the operator typed them.
  rig.window.SetText(kBottomDepthBox, "40.0");
  rig.window.SetText(kBottomLevelBox, "25");
  rig.ClearSent();
  const fs::path file = rig.bench.Ports().Root() / "round.scp";

  // Only into a folder that exists, and a new file only when the operator agrees; the name
  // gets the script extension. Enter agrees: the operator asked to save.
  std::string folderText, createText;
  const ModalDriver::Step pressEnter = [](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || box->defaultButton() == nullptr) return false;
    box->defaultButton()->click();
    return true;
  };
  ModalDriver create(
      &rig.window,
      {Type(Q(file.parent_path() / "nowhere" / "round.scp")), Answer(QMessageBox::Ok, &folderText),
       Type(Q(file.parent_path() / "round")), Answer(QMessageBox::No, &createText),
       Type(Q(file.parent_path() / "round")), pressEnter});
  rig.Menu(kSaveFileMenu);
  EXPECT_TRUE(create.Done());
  EXPECT_NE(folderText.find("folder does not exist"), std::string::npos) << folderText;
  EXPECT_FALSE(fs::exists(file.parent_path() / "nowhere"));
  EXPECT_NE(createText.find("does not exist"), std::string::npos) << createText;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(rig.engine.Settings().LastFileSaved, file.string());
  EXPECT_TRUE(rig.Sent().empty()) << "saving sends nothing";

  // Saving over it asks first; the replacement has the 15 lines.
  fs::resize_file(file, 3);
  std::string replaceText;
  ModalDriver replace(&rig.window, {Type(Q(file)), Answer(QMessageBox::Yes, &replaceText)});
  rig.Menu(kSaveFileMenu);
  EXPECT_TRUE(replace.Done());
  EXPECT_NE(replaceText.find("already exists"), std::string::npos) << replaceText;
  const std::string written = ReadFile(file);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 15);
  EXPECT_NE(written.find("Depth_Units = cm\r\n"), std::string::npos);
  PanelSettings saved = rig.engine.Settings();

  rig.Click(kResetButton);
  ASSERT_EQ(rig.engine.Settings().Depth_Units, "cf");
  rig.ClearSent();
  ModalDriver open(&rig.window, {Type(Q(file))});
  rig.Menu(kOpenFileMenu);
  EXPECT_TRUE(open.Done());
  // Both file names too: the script's own lines give them back.
  EXPECT_EQ(Tie(rig.engine.Settings()), Tie(saved));
  EXPECT_EQ(rig.Sent(), applied);
  EXPECT_TRUE(rig.window.IsChecked(kMetersOption));
  EXPECT_TRUE(rig.window.IsChecked(kFishEchoCheck));
  EXPECT_EQ(rig.window.GetText(kOffPulsesBox), "7");
}

TEST(FileMenuTest, AScriptWithOnlyAFishDepthSetsEverythingElseToItsDefault) {
  PanelRig rig;
  ASSERT_TRUE(rig.Start());
  ApplyOtherSettings(rig);
  rig.engine.Settings().Commport = "3";  // chosen for the next start
  const fs::path root = rig.bench.Ports().Root();
  const fs::path file = root / "only.scp";
  std::ofstream(file, std::ios::binary) << "Fish_Depth = 12.5\r\n";

  // A name that is no file changes nothing.
  rig.ClearSent();
  ModalDriver absent(&rig.window, {Type(Q(root / "absent.scp"))});
  rig.Menu(kOpenFileMenu);
  EXPECT_TRUE(absent.Done());
  EXPECT_TRUE(rig.Sent().empty());
  EXPECT_EQ(rig.engine.Settings().Depth_Units, "cm");

  ModalDriver open(&rig.window, {Type(Q(file))});
  rig.Menu(kOpenFileMenu);
  EXPECT_TRUE(open.Done());
  PanelSettings expected;
  expected.Fish_Depth = "12.5";
  expected.LastFileLoaded = file.string();
  EXPECT_EQ(Tie(rig.engine.Settings()), Tie(expected));
  EXPECT_EQ(rig.Sent(), (Texts{"cf", "d300", "l255", "e", "D125", "L255"}));
  EXPECT_FALSE(rig.window.IsChecked(kFishEchoCheck));
  // The open port stays: the port text takes effect at the next opening.
  EXPECT_TRUE(rig.engine.Port().IsOpen());
  EXPECT_EQ(rig.engine.State().portChoice.portNumber, 15);
}

// The dialogs never move the process: Quit writes "VORN_7Q2C.ini" (no folder) where the
// program started, whatever folders the operator visited.
TEST(FileMenuTest, QuitWritesTheStartupFileWhereTheProgramStarted) {
  PanelRig rig({.startupFile = kStartupFileName});
  const fs::path start = rig.bench.Ports().Root() / "start";
  const fs::path elsewhere = rig.bench.Ports().Root() / "elsewhere";
  fs::create_directories(start);
  fs::create_directories(elsewhere);
  struct CurrentDir {
    fs::path old = fs::current_path();
    ~CurrentDir() { fs::current_path(old); }
  } restore;
  fs::current_path(start);
  ASSERT_TRUE(rig.Start());

  auto inElsewhere = [&](const QString& name) {
    return OnFileDialog([&, name](QFileDialog* dialog) {
      if (dialog->directory().absolutePath() != Q(elsewhere)) return false;
      testing::TypeAndAccept(dialog, name);
      return true;
    });
  };
  ModalDriver save(&rig.window,
                   {Type(Q(elsewhere)), inElsewhere("moved.scp"), Answer(QMessageBox::Yes)});
  rig.Menu(kSaveFileMenu);
  EXPECT_TRUE(save.Done());
  EXPECT_TRUE(fs::exists(elsewhere / "moved.scp"));
  EXPECT_EQ(fs::current_path(), start);

  ModalDriver open(&rig.window, {Type(Q(elsewhere)), inElsewhere("moved.scp")});
  rig.Menu(kOpenFileMenu);
  EXPECT_TRUE(open.Done());
  // The script read is the one saved there: it names itself.
  EXPECT_EQ(rig.engine.Settings().LastFileSaved, (elsewhere / "moved.scp").string());
  EXPECT_EQ(fs::current_path(), start);

  // The next dialog starts in the start-up folder again.
  QString startedIn;
  ModalDriver again(&rig.window, {OnFileDialog([&](QFileDialog* dialog) {
                                    startedIn = dialog->directory().absolutePath();
                                    return true;
                                  }),
                                  Cancel()});
  rig.Menu(kOpenFileMenu);
  EXPECT_EQ(startedIn, Q(start));

  rig.Click(kQuitButton);
  ASSERT_TRUE(fs::exists(start / kStartupFileName));
  EXPECT_FALSE(fs::exists(elsewhere / kStartupFileName));
  EXPECT_NE(ReadFile(start / kStartupFileName).find("Fish_Depth = 15\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vorn::panel
