// The HTML page of a test plan's report, read back by an XML reader: well-formed, the
// verdict at the top, the table's cells, one plot per checked quantity with a dot per
// step, and the plan's and the operator's texts as text, never as markup.

#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "panel/plan_report.h"

namespace vorn::panel {
namespace {

struct Page {
  std::vector<std::string> elements;  // every element's name, in order
  std::string title;
  std::string verdict;
  std::vector<std::vector<std::string>> results;  // the rows of table#results
  int svgs = 0;
  std::vector<std::string> dotColours;  // fill of each median dot, in order
  std::string error;
};

Page Parse(const std::string& html) {
  Page page;
  QXmlStreamReader xml(QString::fromStdString(html));
  std::string inside;  // "title", "verdict", "cell"
  bool inResults = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const std::string name = xml.name().toString().toStdString();
      const auto attr = [&](const char* a) {
        return xml.attributes().value(a).toString().toStdString();
      };
      page.elements.push_back(name);
      if (name == "title" && page.title.empty() && page.svgs == 0) inside = "title";
      if (name == "p" && attr("id") == "verdict") inside = "verdict";
      if (name == "table") inResults = attr("id") == "results";
      if (inResults && name == "tr") page.results.emplace_back();
      if (inResults && name == "td") {
        page.results.back().emplace_back();
        inside = "cell";
      }
      if (name == "svg") ++page.svgs;
      if (name == "circle" && attr("class") == "median") page.dotColours.push_back(attr("fill"));
    } else if (xml.isEndElement()) {
      inside.clear();
    } else if (xml.isCharacters()) {
      const std::string text = xml.text().toString().toStdString();
      if (inside == "title") page.title += text;
      if (inside == "verdict") page.verdict += text;
      if (inside == "cell") page.results.back().back() += text;
    }
  }
  if (xml.hasError()) page.error = xml.errorString().toStdString();
  return page;
}

StepOutcome Step(int number, std::vector<CheckOutcome> checks, std::vector<AskOutcome> asks = {}) {
  return {number, std::move(checks), std::move(asks)};
}

TEST(PlanReportHtmlTest, ThePageIsWellFormedWithTheVerdictTableAndAPlotPerQuantity) {
  PlanRun run;
  const PlanCheck freq{PlanQuantity::kFrequency, 49.0, 51.0, "49.0", "51.0"};
  const PlanCheck width{PlanQuantity::kWidth, 200, 400, "200", "400"};
  run.steps = {Step(1, {JudgeCheck(freq, {50.0, 50.2}), JudgeCheck(width, {300})},
                    {{"Is the <b>depth</b> 30 & \"ft\"?", PlanAnswer::kYes}}),
               Step(2, {JudgeCheck(freq, {52.0}), JudgeCheck(width, {})})};
  const PlanReportInfo info{
      "Bench <script>alert(1)</script> & co", "SN \xE9 7", "COM15", "VORN7Q_2C", {}};
  const Page page = Parse(PlanReportHtml(info, run));
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.title, "Bench <script>alert(1)</script> & co - SN \xEF\xBF\xBD 7");
  EXPECT_EQ(std::count(page.elements.begin(), page.elements.end(), "script"), 0);
  EXPECT_EQ(std::count(page.elements.begin(), page.elements.end(), "b"), 0);
  EXPECT_EQ(page.verdict, "FAILED");
  // The verdict comes before the tables.
  const auto at = [&](const char* name) {
    return std::find(page.elements.begin(), page.elements.end(), name) - page.elements.begin();
  };
  EXPECT_LT(at("p"), at("table"));

  using Row = std::vector<std::string>;
  ASSERT_EQ(page.results.size(), 6u);  // the header row and five
  EXPECT_EQ(page.results[0], Row{});   // th cells only
  EXPECT_EQ(page.results[1], (Row{"1", "Frequency", "50.1", "50", "50.2", "49.0", "51.0", "PASS"}));
  EXPECT_EQ(page.results[2], (Row{"1", "Width", "300", "300", "300", "200", "400", "PASS"}));
  EXPECT_EQ(page.results[3],
            (Row{"1", "Ask: Is the <b>depth</b> 30 & \"ft\"?", "yes", "", "", "", "", "PASS"}));
  EXPECT_EQ(page.results[4], (Row{"2", "Frequency", "52", "52", "52", "49.0", "51.0", "FAIL"}));
  EXPECT_EQ(page.results[5], (Row{"2", "Width", "", "", "", "200", "400", "FAIL"}));

  // Frequency and width: two plots; dots for the medians there are, green in, red out.
  EXPECT_EQ(page.svgs, 2);
  EXPECT_EQ(page.dotColours, (std::vector<std::string>{"#070", "#c00", "#070"}));
}

TEST(PlanReportHtmlTest, ARunThatPassedOrEndedEarlySaysSo) {
  PlanRun run;
  run.steps = {Step(1, {JudgeCheck({PlanQuantity::kVolts, 1, 2, "1", "2"}, {1.5})})};
  const PlanReportInfo info{"T", "S", "COM1", "unknown", {}};
  Page page = Parse(PlanReportHtml(info, run));
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.verdict, "PASSED");
  EXPECT_EQ(page.svgs, 1);
  run.end = PlanEnd::kStopped;
  page = Parse(PlanReportHtml(info, run));
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.verdict, "INCOMPLETE");
  // Nothing checked: no plot.
  run.steps = {Step(1, {}, {{"Ok?", PlanAnswer::kNotAsked}})};
  run.end = PlanEnd::kCompleted;
  page = Parse(PlanReportHtml(info, run));
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.verdict, "NOT ASKED");
  EXPECT_EQ(page.svgs, 0);
}

}  // namespace
}  // namespace vorn::panel
