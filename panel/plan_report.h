#pragma once
// What a test plan's run shows and files: one result line per check and question (the
// command line's standard output, the window's dialog), and the report a workshop keeps
// per sounder, a CSV file and an HTML page beside it.
//
// CSV (RFC 4180, rows ending in LF):
//   "# Bench check, 50 kHz",sounder=SN 1234,port=COM15,model=VORN7Q_2C,date=2026-12-14T...
//   step,check,median,min,max,low,high,result
//   1,Frequency,50,50,50,49.0,51.0,PASS
//   1,Ask: Does the sounder show 30 ft?,yes,,,,,PASS
// A result is PASS, FAIL or NOT ASKED; a check with no measurement has empty median, min
// and max and FAIL. Texts of the plan and the operator that a spreadsheet would take for
// a formula (starting with =, +, -, @) get a "'" before them.
//
// HTML: one XHTML page (well-formed XML, UTF-8) with the verdict at the top, the
// plan's particulars, the same table, and per checked quantity an inline SVG plot of
// every step's median against its limits; it prints without any other program.

#include <chrono>
#include <string>

#include "panel/plan_runner.h"
#include "panel/test_plan.h"

namespace vorn::panel {

// "step 1  Frequency  50.02 kHz  49.0-51.0  PASS"; without a measurement
// "step 1  Frequency  no reading  49.0-51.0  FAIL".
std::string CheckResultLine(int step, const CheckOutcome& check);
// "step 1  Ask  Does the sounder show 30 ft?  yes  PASS" (no, FAIL; not asked, NOT ASKED).
std::string AskResultLine(int step, const AskOutcome& ask);
// The result lines of a step, each ending in LF.
std::string StepResultLines(const StepOutcome& step);

struct PlanReportInfo {
  std::string title;  // the plan's, or its file name when it has none
  std::string sounder;
  std::string port;   // "COM15"
  std::string model;  // UnitModelText
  std::chrono::system_clock::time_point date;
};

std::string PlanReportCsv(const PlanReportInfo& info, const PlanRun& run);
std::string PlanReportHtml(const PlanReportInfo& info, const PlanRun& run);
// The HTML page's name beside the CSV file: its ".csv" replaced by ".html" (".html"
// added when it has none).
std::string HtmlPathBeside(const std::string& csvPath);
// Writes both files whole (each replaced whole or not at all). False, with why in
// `error`, when one could not be written.
bool WritePlanReport(const std::string& csvPath, const PlanReportInfo& info, const PlanRun& run,
                     std::string& error);

// Text made safe for XML: &, <, >, " and ' as entities, control characters and bytes
// that are not UTF-8 as U+FFFD.
std::string XmlText(std::string_view text);

}  // namespace vorn::panel
