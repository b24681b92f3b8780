// The files a technician keeps: the CSV text and times, the measurement record's file
// handling (header once, rows whole, a full device), the capture's CSV, and vornctl's
// command line without a window.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/csv_file.h"
#include "panel/capture_export.h"
#include "panel/cli/headless_run.h"
#include "panel/measurement_record.h"
#include "panel/record_menu.h"
#include "tests/support/csv_read.h"

namespace vorn::panel {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using vorn::testing::ParseCsv;
using vorn::testing::ReadWholeFile;

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in this buffer in place, so `tmpl` holds the created
    // directory's name. If the call fails, `path_` stays empty and the paths built from it are
    // relative to the working directory.
    std::string tmpl = (fs::temp_directory_path() / "vorn7q-record-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, including when `path_` is empty
    // or the tree is already gone.
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// The time zone for one test.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // An unset TZ leaves `old_` empty, and the destructor then unsets TZ again rather than setting
    // it to an empty string.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", old_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string old_;
};

void WriteFile(const fs::path& path, const std::string& text) {
  // Binary mode keeps "\r\n" exactly as given. The temporary stream flushes and closes at the end
  // of this statement, so the file is complete before the caller reads or opens it.
  std::ofstream(path, std::ios::binary) << text;
}

// Eight values, one for each column after the time; with the time the record has nine columns.
const std::array<std::string, 8> kFields = {"12.345", "100", "500",  "1.2",
                                            "12.3",   "100", "30.0", "50.00000"};

TEST(CsvText, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string text, field;
  };
  for (const Case& c : std::vector<Case>{{"12.345", "12.345"},
                                         {"", ""},
                                         {" 1 ", " 1 "},
                                         {"a,b", "\"a,b\""},
                                         {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                         {"two\nlines", "\"two\nlines\""},
                                         {"cr\r", "\"cr\r\""}}) {
    // A field is quoted only when it holds a comma, a quote, CR or LF. Inner quotes are doubled,
    // so say "hi" becomes "say ""hi""". Spaces and the empty field stay bare.
    EXPECT_EQ(CsvField(c.text), c.field);
    // A spreadsheet reads the text back.
    EXPECT_EQ(ParseCsv(CsvRow({c.text, "x"})), (vorn::testing::CsvRows{{c.text, "x"}}));
  }
}

TEST(CsvText, LocalTimesCarryMillisecondsAndTheirOffset) {
  // 2026-12-13 05:57:40.042 UTC
  const system_clock::time_point t =
      system_clock::from_time_t(1797141460) + std::chrono::milliseconds(42);
  struct Case {
    const char* tz;
    const char* text;
  };
  // POSIX TZ offsets count west as positive: "CET-1" is UTC+1, so 05:57:40.042 becomes
  // 06:57:40.042+01:00. "NST3:30" is UTC-3:30, giving 02:27:40.042-03:30.
  for (const Case& c : {Case{"UTC0", "2026-12-13T05:57:40.042+00:00"},
                        Case{"CET-1", "2026-12-13T06:57:40.042+01:00"},
                        Case{"IST-5:30", "2026-12-13T11:27:40.042+05:30"},
                        Case{"NST3:30", "2026-12-13T02:27:40.042-03:30"},
                        Case{"EST5", "2026-12-13T00:57:40.042-05:00"}}) {
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(IsoLocalTime(t), c.text) << c.tz;
  }
  ScopedTimeZone zone("CET-1");
  // The suggested name takes the local time to the second, in CET here: 20261213-065740.
  EXPECT_EQ(SuggestedRecordName(t), "vorn7q-20261213-065740.csv");
}

TEST(MeasurementRecordFile, TheHeaderComesOnceAndEachRowIsWholeOnDisk) {
  TempFolder folder;
  const fs::path path = folder / "run.csv";
  const auto t = system_clock::now();
  std::string why;
  {
    MeasurementRecord record;
    ASSERT_TRUE(record.Start(path.string(), why)) << why;
    // Start creates or opens the file but writes nothing; the first Add writes the header and that
    // row together.
    EXPECT_EQ(ReadWholeFile(path), "") << "the header goes out with the first row";
    record.Add(t, kFields);
    // On disk at once, before anything is closed.
    EXPECT_EQ(ReadWholeFile(path), RecordHeader() + "\n" + RecordRow(t, kFields));
    record.Stop();
  }
  // Appended to a file that starts with the header: no second header.
  MeasurementRecord again;
  // Reopening appends. The file already starts with RecordHeader, so the result is header, first
  // row, new row: three rows.
  ASSERT_TRUE(again.Start(path.string(), why)) << why;
  std::array<std::string, 8> quoted = kFields;
  // The comma forces this field into quotes, and it parses back as the single ninth column.
  quoted[7] = "5,0";
  again.Add(t, quoted);
  const auto rows = ParseCsv(ReadWholeFile(path));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "time");
  EXPECT_EQ(rows[0].size(), 9u);
  EXPECT_EQ(rows[2][8], "5,0");
  // Rows counts only what this record added, not rows already in the file.
  EXPECT_EQ(again.Rows(), 1u);
  EXPECT_EQ(RecordHeader(),
            "time,input_frequency_khz,input_width_us,input_period_ms,input_volts_pp,"
            "echo_frequency_khz,echo_width_us,bottom_depth,bottom_level_mv");
}

// A link event among the rows: the same nine columns, its time first, "#" and the event
// in the second, the rest empty; not counted as a row of the unit.
TEST(MeasurementRecordFile, AMarkerRowHasTheRecordsColumns) {
  TempFolder folder;
  const fs::path path = folder / "run.csv";
  const auto t = system_clock::now();
  MeasurementRecord record;
  std::string why;
  ASSERT_TRUE(record.Start(path.string(), why)) << why;
  record.Add(t, kFields);
  record.AddMarker(t, "disconnected");
  record.AddMarker(t, "back");
  record.Add(t, kFields);
  const auto rows = ParseCsv(ReadWholeFile(path));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{IsoLocalTime(t), "#disconnected", "", "", "", "", "",
                                               "", ""}));
  EXPECT_EQ(rows[3][1], "#back");
  EXPECT_EQ(rows[3].size(), 9u);
  EXPECT_EQ(rows[4][1], "12.345");
  // The two markers are not counted; only the two Add calls are.
  EXPECT_EQ(record.Rows(), 2u);
  // A marker row is the time, "#" plus the event, then seven empty fields: eight commas in all.
  EXPECT_EQ(RecordMarkerRow(t, "disconnected"), IsoLocalTime(t) + ",#disconnected,,,,,,,\n");
}

TEST(MeasurementRecordFile, ARowCutShortByACrashIsEndedBeforeTheNext) {
  TempFolder folder;
  const fs::path path = folder / "cut.csv";
  const auto t = system_clock::now();
  // A CRLF header, one whole row, then a row cut off with no line end. Start must end that line so
  // the next row begins on its own: header, row, fragment, new row make four.
  WriteFile(path, RecordHeader() + "\r\n" + RecordRow(t, kFields) + "2026-12-13T05:57");
  MeasurementRecord record;
  std::string why;
  ASSERT_TRUE(record.Start(path.string(), why)) << why;
  record.Add(t, kFields);
  const auto rows = ParseCsv(ReadWholeFile(path));
  ASSERT_EQ(rows.size(), 4u);
  // The fragment stays in the file as a one-field row; it is not removed or repaired.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2026-12-13T05:57"}));
  EXPECT_EQ(rows[3][1], "12.345");
}

TEST(MeasurementRecordFile, AFileOfOtherDataOrNoFolderIsRefused) {
  TempFolder folder;
  const fs::path other = folder / "other.csv";
  WriteFile(other, "a,b,c\n1,2,3\n");
  MeasurementRecord record;
  std::string why;
  // A file whose first line is not RecordHeader is refused, and its text is left unchanged.
  EXPECT_FALSE(record.Start(other.string(), why));
  EXPECT_NE(why.find("holds other data"), std::string::npos) << why;
  EXPECT_FALSE(record.Active());
  EXPECT_EQ(ReadWholeFile(other), "a,b,c\n1,2,3\n");
  EXPECT_FALSE(record.Start((folder / "no" / "such.csv").string(), why));
  // For a folder that does not exist, the reason carries the system's error text.
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

// A full device: the first row fails, the record stops by itself and says why, once.
TEST(MeasurementRecordFile, AFullDeviceStopsTheRecordAndSaysWhy) {
  MeasurementRecord record;
  std::vector<std::string> told;
  record.SetOnStopped([&told](const std::string& why) { told.push_back(why); });
  std::string why;
  // /dev/full opens fine, but every write fails with ENOSPC. The failure shows up on the first
  // Add, not in Start.
  ASSERT_TRUE(record.Start("/dev/full", why)) << why;
  record.Add(system_clock::now(), kFields);
  EXPECT_FALSE(record.Active());
  // The record is no longer active, so this Add is ignored and the callback is not called a second
  // time.
  record.Add(system_clock::now(), kFields);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "/dev/full: No space left on device");
  EXPECT_EQ(record.Rows(), 0u);
}

TEST(CaptureExport, OneRowPerDrawnCycleWithTwoDecimals) {
  PanelState state;
  EXPECT_FALSE(HasCapture(state));
  // With no capture there is only the header line.
  EXPECT_EQ(CaptureCsv(state), "cycle,period_ticks,frequency_khz\n");
  state.cycleCount = 4;
  // The text is split on commas, with spaces and quotes dropped. cycleCount 4 takes the first four
  // fields, so 999 is never written. cycleFreq is indexed from 1.
  state.captureText = "3300, 3200,0,\"7.5\",999";
  state.cycleFreq[1] = 40000.0 / 3300;
  state.cycleFreq[2] = 40000.0 / 3200;
  state.cycleFreq[3] = 0;  // no frequency
  state.cycleFreq[4] = 40000.0 / 7.5;
  // Frequencies are printed with two decimals, e.g. 40000/3300 = 12.1212... gives 12.12. A
  // frequency of zero leaves the cell empty.
  EXPECT_EQ(CaptureCsv(state),
            "cycle,period_ticks,frequency_khz\n"
            "1,3300,12.12\n"
            "2,3200,12.50\n"
            "3,0,\n"
            "4,7.5,5333.33\n");
  TempFolder folder;
  std::string why;
  ASSERT_TRUE(SaveCaptureCsv(state, (folder / "c.csv").string(), why)) << why;
  EXPECT_EQ(ReadWholeFile(folder / "c.csv"), CaptureCsv(state));
  // Saving to a full device fails with the same "path: reason" text as the record.
  EXPECT_FALSE(SaveCaptureCsv(state, "/dev/full", why));
  EXPECT_EQ(why, "/dev/full: No space left on device");
}

TEST(HeadlessArguments, OptionsAndTheirMistakes) {
  struct Case {
    std::vector<std::string> args;
    HeadlessEnd end;
    std::string port{}, load{}, record{}, capture{};
    std::optional<double> seconds{};
    bool quiet = false;
  };
  // A port must be a decimal number; "07" is kept as "7", while "16" and "COM4" are refused.
  // Seconds must be finite, non-negative and without a unit; 0 is accepted. Flags take no
  // "=value", bare words are refused, and --help counts only before the first mistake.
  const std::vector<Case> cases = {
      {{"--port", "4", "--seconds", "60"}, HeadlessEnd::Run, "4", "", "", "", 60.0, false},
      {{"--load=a.scp", "--record", "r.csv", "--capture", "c.csv", "--seconds=0", "--quiet"},
       HeadlessEnd::Run,
       "",
       "a.scp",
       "r.csv",
       "c.csv",
       0.0,
       true},
      {{"--seconds", "2.5", "--port=07"}, HeadlessEnd::Run, "7", "", "", "", 2.5, false},
      {{"--quiet"}, HeadlessEnd::Run, "", "", "", "", std::nullopt, true},
      {{"--port", "16"}, HeadlessEnd::Wrong},
      {{"--port", "COM4"}, HeadlessEnd::Wrong},
      {{"--seconds", "-1"}, HeadlessEnd::Wrong},
      {{"--seconds", "1e99"}, HeadlessEnd::Wrong},
      {{"--seconds", "nan"}, HeadlessEnd::Wrong},
      {{"--seconds", "5s"}, HeadlessEnd::Wrong},
      {{"--record"}, HeadlessEnd::Wrong},
      {{"--record="}, HeadlessEnd::Wrong},
      {{"--quiet=yes"}, HeadlessEnd::Wrong},
      {{"-platform", "offscreen"}, HeadlessEnd::Wrong},
      {{"run.csv"}, HeadlessEnd::Wrong},
      {{"--seconds", "x", "--help"}, HeadlessEnd::Wrong},
      {{"--help", "--seconds", "x"}, HeadlessEnd::Help},
      {{"--version"}, HeadlessEnd::Version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const HeadlessArguments p = ParseHeadlessArguments(c.args);
    EXPECT_EQ(p.end, c.end);
    // An error text is set exactly when the end is Wrong.
    EXPECT_EQ(p.error.empty(), c.end != HeadlessEnd::Wrong);
    // Options are compared only for a normal run; Help, Version and Wrong leave them unchecked.
    if (c.end != HeadlessEnd::Run) continue;
    EXPECT_EQ(p.options.port, c.port);
    EXPECT_EQ(p.options.load, c.load);
    EXPECT_EQ(p.options.record, c.record);
    EXPECT_EQ(p.options.capture, c.capture);
    EXPECT_EQ(p.options.seconds, c.seconds);
    EXPECT_EQ(p.options.quiet, c.quiet);
  }
}

}  // namespace
}  // namespace vorn::panel
