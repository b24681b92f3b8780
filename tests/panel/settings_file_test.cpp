// Settings scripts: the file as written, read back, and the malformed and quirky lines
// of real files.

#include "panel/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "panel/control_ids.h"
#include "tests/panel/as_nobody.h"
#include "tests/panel/recording_view.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingView;
using testing::ShowInWindow;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vorn7q-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

TEST_F(SettingsFileTest, DefaultsAreWrittenByteExactAndReadBackTheSame) {
  PanelSettings settings;
  PanelState state;
  RecordingView view;
  settings.Fish_Depth = "15";  // as ApplySettings rewrites it
  ShowInWindow(settings, view, false, false, false);
  const std::string name = PathOf("VORN_7Q2C.ini");
  SaveSettingsFile(settings, state, view, name);

  const std::string expected =
      "'**************************************************\r\n"
      "'** Quorvane                      **\r\n"
      "'** VORN_7Q2C.scp file Version 1.0                 **\r\n"
      "'**************************************************\r\n"
      "Commport = 15\r\n"
      "Freq_Shift =  0 ,           0\r\n"
      "Width_Stretch =  0 ,        0\r\n"
      "Bottom_Depth = 30\r\n"
      "Fish_Echo =  0 , 1 , 0\r\n"
      "Fish_Depth = 15\r\n"
      "Fish_Reply_Level = 50.0\r\n"
      "Bottom_Reply_Level = 50.0\r\n"
      "Depth_Units = cf\r\n"
      "LastFileLoaded  = \r\n"
      "LastFileSaved  = " +
      name + "\r\n";
  EXPECT_EQ(Read(name), expected);
  EXPECT_EQ(std::string("Freq_Shift =  0 ,           0").size(), 29u);
  EXPECT_EQ(std::string("Width_Stretch =  0 ,        0").size(), 29u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no temporary file left behind";

  PanelSettings back;
  LoadDefaults(back);
  LoadSettingsFile(back, name);
  // The file's own LastFileLoaded line (empty) overrides the name the load started with.
  PanelSettings want = settings;
  want.LastFileSaved = name;
  EXPECT_EQ(
      std::tie(back.Commport, back.Freq_Shift, back.Width_Stretch, back.Fish_Echo, back.Fish_Depth,
               back.Fish_Reply_Level, back.Bottom_Depth, back.Bottom_Reply_Level, back.Depth_Units,
               back.LastFileLoaded, back.LastFileSaved),
      std::tie(want.Commport, want.Freq_Shift, want.Width_Stretch, want.Fish_Echo, want.Fish_Depth,
               want.Fish_Reply_Level, want.Bottom_Depth, want.Bottom_Reply_Level, want.Depth_Units,
               want.LastFileLoaded, want.LastFileSaved));
}

TEST_F(SettingsFileTest, AChangedSetRoundTripsFromTheWindow) {
  PanelSettings settings;
  settings.Commport = "3";
  settings.Depth_Units = "cF";
  settings.LastFileLoaded = "/scripts/a, b.scp";  // commas: the whole value is kept
  PanelSettings shown = settings;
  shown.Freq_Shift[1] = "-12";
  shown.Width_Stretch[1] = " 40";
  shown.Fish_Echo = {"1", " 7", "3"};
  shown.Fish_Depth = "12.5";
  shown.Fish_Reply_Level = "0.25";
  shown.Bottom_Depth = "250.0";
  shown.Bottom_Reply_Level = "1.5";
  PanelState state;
  RecordingView view;
  ShowInWindow(shown, view, true, true, true);
  const std::string name = PathOf("changed.scp");
  SaveSettingsFile(settings, state, view, name);
  EXPECT_TRUE(state.freqShiftEnabled);
  EXPECT_TRUE(state.periodStretchEnabled);
  EXPECT_TRUE(state.fishEchoEnabled);
  EXPECT_EQ(settings.Freq_Shift[0], "0") << "the switch texts stay; the file takes the boxes";

  PanelSettings back;
  LoadSettingsFile(back, name);
  EXPECT_EQ(back.Commport, "3");
  EXPECT_EQ(back.Freq_Shift, (std::array<std::string, 2>{"1", "-12"}));
  EXPECT_EQ(back.Width_Stretch, (std::array<std::string, 2>{"1", "40"}));
  EXPECT_EQ(back.Fish_Echo, (std::array<std::string, 3>{"1", "7", "3"}));
  EXPECT_EQ(back.Fish_Depth, "12.5");
  EXPECT_EQ(back.Fish_Reply_Level, "0.25");
  EXPECT_EQ(back.Bottom_Depth, "250.0");
  EXPECT_EQ(back.Bottom_Reply_Level, "1.5");
  EXPECT_EQ(back.Depth_Units, "cF");
  EXPECT_EQ(back.LastFileLoaded, "/scripts/a, b.scp");
  EXPECT_EQ(back.LastFileSaved, name);
}

// The on pulses are followed by the off pulses on one line: what is typed into the on
// pulses box never changes the off pulses read back.
TEST_F(SettingsFileTest, OnPulsesWithACommaOrAQuoteKeepTheOffPulses) {
  struct Case {
    const char* typed;
    const char* readBack;
  };
  const Case cases[] = {
      {"5,10", "5"}, {" 5 ,10", "5"}, {"5\",10", "5"}, {"\"5,10", ""}, {"7", "7"}};
  for (const Case& c : cases) {
    PanelSettings shown;
    shown.Fish_Echo = {"1", c.typed, "3"};
    PanelSettings settings;
    PanelState state;
    RecordingView view;
    ShowInWindow(shown, view, false, false, true);
    const std::string name = PathOf("pulses.scp");
    SaveSettingsFile(settings, state, view, name);
    PanelSettings back;
    LoadSettingsFile(back, name);
    EXPECT_EQ(back.Fish_Echo, (std::array<std::string, 3>{"1", c.readBack, "3"})) << c.typed;
  }
}

// A box is saved as the number read from it: text after the number that names another
// key (the reader takes the rest of a line for the keys that follow) changes nothing.
TEST_F(SettingsFileTest, ABoxNamingAnotherKeyLeavesThatSettingAlone) {
  PanelSettings shown;
  shown.Fish_Echo = {"1", "7", "5 Bottom_Depth = 1"};
  shown.Fish_Depth = "12.5 Fish_Reply_Level = 0";
  shown.Bottom_Depth = "30.0";
  shown.Fish_Reply_Level = "50.0";
  PanelSettings settings;
  PanelState state;
  RecordingView view;
  ShowInWindow(shown, view, false, false, true);
  const std::string name = PathOf("keys.scp");
  SaveSettingsFile(settings, state, view, name);
  PanelSettings back;
  LoadSettingsFile(back, name);
  EXPECT_EQ(back.Fish_Echo, (std::array<std::string, 3>{"1", "7", "5"}));
  EXPECT_EQ(back.Fish_Depth, "12.5");
  EXPECT_EQ(back.Bottom_Depth, "30.0");
  EXPECT_EQ(back.Fish_Reply_Level, "50.0");
}

// A box is saved from its start to the end of its number: blanks before the number as
// the box shows them, whatever follows the number dropped.
TEST_F(SettingsFileTest, BoxTextsAreSavedByteExactUpToTheEndOfTheirNumber) {
  const struct {
    const char* box;
    const char* line;
  } cases[] = {
      {" 7", "Fish_Depth =  7\r\n"}, {"10.0", "Fish_Depth = 10.0\r\n"},
      {"-3", "Fish_Depth = -3\r\n"}, {"12.50", "Fish_Depth = 12.50\r\n"},
      {" 1", "Fish_Depth =  1\r\n"}, {"5 Bottom_Depth = 1", "Fish_Depth = 5\r\n"},
      {"deep", "Fish_Depth = \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    PanelSettings shown;
    shown.Fish_Depth = c.box;
    PanelSettings settings;
    PanelState state;
    RecordingView view;
    ShowInWindow(shown, view, false, false, false);
    const std::string name = PathOf("exact.scp");
    ASSERT_EQ(SaveSettingsFile(settings, state, view, name), SaveOutcome::kSaved);
    const std::string text = Read(name);
    EXPECT_NE(text.find(std::string("\r\n") + c.line), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nBottom_Depth = 30\r\n"), std::string::npos) << text;
  }
}

TEST_F(SettingsFileTest, MalformedAndQuirkyLines) {
  using Get = std::function<std::string(const PanelSettings&)>;
  const Get commport = [](const PanelSettings& s) { return s.Commport; };
  const Get shift = [](const PanelSettings& s) { return s.Freq_Shift[0] + "|" + s.Freq_Shift[1]; };
  const Get fishLevel = [](const PanelSettings& s) { return s.Fish_Reply_Level; };
  const Get units = [](const PanelSettings& s) { return s.Depth_Units; };
  const Get fishDepth = [](const PanelSettings& s) { return s.Fish_Depth; };
  const Get loaded = [](const PanelSettings& s) { return s.LastFileLoaded; };
  const Get portAndDepth = [](const PanelSettings& s) { return s.Commport + "|" + s.Fish_Depth; };
  struct Case {
    const char* content;
    Get get;
    std::string stored;  // "<name>" stands for the file's own name
  };
  const Case cases[] = {
      // key and value        what is read      what is stored
      {"Commport = 3\r\n", commport, "3"},
      {"Commport = 16\r\n", commport, "15"},
      {"Commport = 0\r\n", commport, "15"},
      {"Commport = x\r\n", commport, "15"},
      {"Commport = 03\r\n", commport, "03"},
      {"commport = 3\r\n", commport, "15"},  // keys have exact case
      {"Freq_Shift = 1\r\n", shift, "1|"},   // the absent field reads as "" (value 0)
      {"Freq_Shift = 2 , 25\r\n", shift, "0|0"},
      {"Freq_Shift = 1 , -20\r\n", shift, "1|-20"},
      {"Freq_Shift =  1 ,          \"-5\" x\r\n", shift, "1|-5"},
      {"Fish_Reply_Level = 0.006\r\n", fishLevel, "50.0"},
      {"Fish_Reply_Level = 0.0061\r\n", fishLevel, "0.0061"},
      {"Fish_Reply_Level = 50\r\n", fishLevel, "50"},
      {"Fish_Reply_Level = 50.01\r\n", fishLevel, "50.0"},
      {"Depth_Units = CF\r\n", units, "cf"},
      {"Depth_Units = cF\r\n", units, "cF"},
      {"Fish_Depth = 15.0 feet  \r\n", fishDepth, "15.0 feet"},
      {"Fish_Depth = 1,5\r\n", fishDepth, "1"},  // a comma typed into the box
      {"Fish_Depth = 0.4\r\n", fishDepth, "15.0"},
      // A key counts only before the "=": a name holding Fish_Depth is a name.
      {"LastFileLoaded  = /home/op/Fish_Depth.scp\r\n", loaded, "/home/op/Fish_Depth.scp"},
      {"LastFileLoaded  = /home/op/Fish_Depth.scp\r\n", fishDepth, "15.0"},
      {"LastFileLoaded /x.scp\r\n", loaded, "LastFileLoaded /x.scp"},  // no "=": the whole line
      {"x Fish_Depth y = 20\r\n", fishDepth, "20"},
      {"LastFileLoaded  = /home/op/a.scp\r\n", loaded, "/home/op/a.scp"},
      {"Commport = 3\r\nCommport = 99\r\nCommport = 4\r\n", commport, "4"},
      {"Commport = 3\nFish_Depth = 20\n", portAndDepth, "3|20"},  // LF alone ends a line
      {"Commport = 3\rFish_Depth = 20\r", portAndDepth, "3|20"},  // so does CR alone
      {"Commport = 3\n\rFish_Depth = 20", portAndDepth, "3|20"},  // LF CR, no end at EOF
      {"Commport = 3\r\n\x1A"
       "Fish_Depth = 20\r\n",
       portAndDepth, "3|15.0"},  // 0x1A ends it
      {"", portAndDepth, "15|15.0"},
      {"'****\r\n'** Quorvane **\r\n\r\n", portAndDepth, "15|15.0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = Write("case" + std::to_string(++n) + ".scp", c.content);
    PanelSettings settings;
    LoadDefaults(settings);
    LoadSettingsFile(settings, name);
    const std::string want = c.stored == "<name>" ? name : c.stored;
    EXPECT_EQ(c.get(settings), want)
        << "file: " << ::testing::PrintToString(std::string(c.content));
  }
}

TEST_F(SettingsFileTest, MissingFilesAndUnwritablePlaces) {
  PanelSettings settings;
  const std::string missing = PathOf("none.scp");
  LoadSettingsFile(settings, missing);
  EXPECT_EQ(settings.LastFileLoaded, missing);
  EXPECT_EQ(settings.Commport, "15");

  // The start-up file: the defaults, then the file when it is there.
  settings.Commport = "9";
  LoadStartupSettings(settings, PathOf("VORN_7Q2C.ini"));
  EXPECT_EQ(settings.Commport, "15");
  EXPECT_EQ(settings.LastFileLoaded, "");
  Write("VORN_7Q2C.ini", "Commport = 4\r\n");
  LoadStartupSettings(settings, PathOf("VORN_7Q2C.ini"));
  EXPECT_EQ(settings.Commport, "4");

  // A save that cannot be written is lost without a word; the names are still taken.
  PanelState state;
  RecordingView view;
  const std::string nowhere = PathOf("no-such-folder/x.scp");
  SaveSettingsFile(settings, state, view, nowhere);
  EXPECT_EQ(settings.LastFileSaved, nowhere);
  EXPECT_FALSE(fs::exists(nowhere));

  // Saving over a file replaces it whole.
  const std::string old = Write("old.scp", std::string(5000, 'x'));
  SaveSettingsFile(settings, state, view, old);
  const std::string now = Read(old);
  EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 15);
  EXPECT_EQ(now.find('x'), std::string::npos);
}

// A script saved in a folder whose name holds a key reloads with every value: the
// "LastFileSaved" line names the folder after its "=", where no key is looked for.
TEST_F(SettingsFileTest, AFolderNamedAfterAKeyIsNotASetting) {
  for (const char* folderName : {"Fish_Echo tests", "Width_Stretch", "Freq_Shift Commport"}) {
    SCOPED_TRACE(folderName);
    fs::create_directories(folder_ / folderName);
    const std::string name = (folder_ / folderName / "a.scp").string();
    PanelSettings settings;
    settings.Commport = "3";
    PanelSettings shown = settings;
    shown.Freq_Shift[1] = "-12";
    shown.Width_Stretch[1] = "40";
    shown.Fish_Echo[1] = "7";
    shown.Fish_Echo[2] = "3";
    PanelState state;
    RecordingView view;
    ShowInWindow(shown, view, true, true, true);
    SaveSettingsFile(settings, state, view, name);

    PanelSettings back;
    LoadSettingsFile(back, name);
    EXPECT_EQ(back.Commport, "3");
    EXPECT_EQ(back.Freq_Shift, (std::array<std::string, 2>{"1", "-12"}));
    EXPECT_EQ(back.Width_Stretch, (std::array<std::string, 2>{"1", "40"}));
    EXPECT_EQ(back.Fish_Echo, (std::array<std::string, 3>{"1", "7", "3"}));
    EXPECT_EQ(back.LastFileSaved, name);
  }
}

// Only the first 64 KiB of a file are read: a wrong file chosen in Open File is not read
// to its end.
TEST_F(SettingsFileTest, ReadsAtMostTheFirst64KiB) {
  const std::string head = "Commport = 3\r\n";
  const std::string cut = "Fish_Depth = 2";  // the last bytes read: the line crosses 64 KiB
  std::string content =
      head + std::string(kMaxSettingsFileBytes - cut.size() - head.size() - 2, 'x') + "\r\n";
  content += cut + "0\r\n";
  content += std::string(1 << 20, 'x') + "\r\nBottom_Depth = 40\r\n";
  const std::string name = Write("huge.bin", content);
  PanelSettings settings;
  LoadSettingsFile(settings, name);
  EXPECT_EQ(settings.Commport, "3");
  EXPECT_EQ(settings.Fish_Depth, "2") << "the line is cut at 64 KiB";
  EXPECT_EQ(settings.Bottom_Depth, "30") << "nothing past 64 KiB is read";
}

class SettingsSaveTest : public SettingsFileTest {
 protected:
  // Saves the defaults with a changed bottom depth to `name`.
  static void Save(const std::string& name) {
    PanelSettings settings;
    PanelState state;
    RecordingView view;
    PanelSettings shown = settings;
    shown.Bottom_Depth = "41.5";
    ShowInWindow(shown, view, false, false, false);
    SaveSettingsFile(settings, state, view, name);
  }
  static bool SavedHere(const std::string& path) {
    const std::string text = Read(path);
    return std::count(text.begin(), text.end(), '\n') == 15 &&
           text.find("Bottom_Depth = 41.5\r\n") != std::string::npos;
  }
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SettingsSaveTest, ALinkIsWrittenThroughToItsTargetAndStaysALink) {
  fs::create_directories(folder_ / "scripts");
  const std::string target = Write("scripts/real.ini", "Commport = 4\r\n");
  // A relative link, counted from the link's folder, and a link to that link.
  fs::create_symlink("scripts/real.ini", folder_ / "VORN_7Q2C.ini");
  fs::create_symlink(folder_ / "VORN_7Q2C.ini", folder_ / "again.ini");

  Save(PathOf("VORN_7Q2C.ini"));
  ASSERT_TRUE(fs::is_symlink(folder_ / "VORN_7Q2C.ini"));
  EXPECT_EQ(fs::read_symlink(folder_ / "VORN_7Q2C.ini"), "scripts/real.ini");
  EXPECT_TRUE(SavedHere(target));

  fs::remove(target);
  Write("scripts/real.ini", "Commport = 4\r\n");
  Save(PathOf("again.ini"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "again.ini"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "VORN_7Q2C.ini"));
  EXPECT_TRUE(SavedHere(target));
  // No temporary file is left beside the link or the target.
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"VORN_7Q2C.ini", "again.ini", "scripts"}));
  EXPECT_EQ(Names(folder_ / "scripts"), std::vector<std::string>{"real.ini"});

  // A dangling link: its target is made.
  fs::create_symlink("scripts/new.scp", folder_ / "pending.scp");
  Save(PathOf("pending.scp"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "pending.scp"));
  EXPECT_TRUE(SavedHere(PathOf("scripts/new.scp")));
}

TEST_F(SettingsSaveTest, TheFileKeepsItsPermissionBits) {
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
            fs::perms::others_read | fs::perms::others_write}) {
    const std::string name = Write("private.scp", "Commport = 4\r\n");
    fs::permissions(name, mode);
    Save(name);
    EXPECT_TRUE(SavedHere(name));
    EXPECT_EQ(fs::status(name).permissions(), mode);
    fs::remove(name);
  }
}

// A writable script in a folder that refuses new files is written in place. Root may
// write anywhere, so as root the save runs in a child process as the unprivileged user
// "nobody" (uid and gid 65534).
TEST_F(SettingsSaveTest, AReadOnlyFolderStillTakesAWritableFile) {
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  const std::string name = (locked / "shared.scp").string();
  std::ofstream(name, std::ios::binary) << "Commport = 4\r\n";
  fs::permissions(name, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                           fs::perms::others_exec));  // 0666
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);  // 0555
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // Runs in the child as "nobody" when root: 0 saved, 3 when the folder stays writable.
  const auto saveRefused = [&] {
    const std::string probe = (locked / "probe").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return 3;
    }
    Save(name);
    return 0;
  };
  const int outcome = testing::AsNobodyWhenRoot(saveRefused);
  fs::permissions(locked, fs::perms::owner_all);
  if (outcome == 3) GTEST_SKIP() << "the folder stays writable for this user (a capability)";
  if (outcome == 4) GTEST_SKIP() << "running as root and cannot become \"nobody\"";
  ASSERT_EQ(outcome, 0);
  EXPECT_TRUE(SavedHere(name));
  EXPECT_EQ(Names(locked), std::vector<std::string>{"shared.scp"});
}

// A file the user may not write is left as it is, not replaced by a rename: as root the
// save runs in a child process as "nobody", since root may write any file.
TEST_F(SettingsSaveTest, AReadOnlyFileIsNotReplaced) {
  fs::permissions(folder_, fs::perms::all);  // anyone may make files beside it
  const std::string name = Write("VORN_7Q2C.ini", "Commport = 4\r\n");
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto inode = [&] {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st.st_ino;
  };
  const ino_t before = inode();
  const auto save = [&] {
    PanelSettings settings;
    PanelState state;
    RecordingView view;
    ShowInWindow(PanelSettings{}, view, false, false, false);
    return SaveSettingsFile(settings, state, view, name) == SaveOutcome::kReadOnly ? 0 : 1;
  };
  const int outcome = testing::AsNobodyWhenRoot(save);
  if (outcome == 4) GTEST_SKIP() << "running as root and cannot become \"nobody\"";
  EXPECT_EQ(outcome, 0) << "reported as read-only";
  EXPECT_EQ(Read(name), "Commport = 4\r\n");
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"VORN_7Q2C.ini"}) << "no file left aside";
  EXPECT_EQ(ReadOnlyText(name), "VORN_7Q2C.ini is read-only: not saved");
}

}  // namespace
}  // namespace vorn::panel
