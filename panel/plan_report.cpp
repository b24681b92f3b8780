/*
 * Turns a PlanRun into text: result lines for the console and the dialog, a CSV report, and an
 * XHTML report with one SVG plot per checked quantity. It also writes the CSV and HTML pair to
 * disk. The CSV and the HTML table share column order and cell texts (Optional, ResultText,
 * AnswerText, AskResultText), so the two reports agree. Every text put into the HTML goes through
 * XmlText, which escapes markup and passes only UTF-8 sequences that XML can hold. WritePlanReport
 * builds both documents from the same info and run and writes the CSV first.
 */
#include "panel/plan_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/csv_file.h"

namespace vorn::panel {

namespace {

const char* ResultText(bool pass) { return pass ? "PASS" : "FAIL"; }

// The answer column's word; the closing empty return covers values outside the enum.
const char* AnswerText(PlanAnswer answer) {
  switch (answer) {
    case PlanAnswer::kYes:
      return "yes";
    case PlanAnswer::kNo:
      return "no";
    case PlanAnswer::kNotAsked:
      return "not asked";
  }
  return "";
}

// A question's result: Yes passes, No fails, and an unanswered question is neither.
const char* AskResultText(PlanAnswer answer) {
  return answer == PlanAnswer::kYes ? "PASS" : answer == PlanAnswer::kNo ? "FAIL" : "NOT ASKED";
}

// Fixed-point text with `decimals` places; snprintf cuts anything past 63 characters.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The shortest text that reads back as the value.
std::string Shortest(double value) {
  // std::to_chars with no format gives the shortest form that reads back exactly, so 50.0 becomes
  // "50" and 49.95 stays "49.95"; on failure it falls back to six decimals.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : Fixed(value, 6);
}

// An absent value becomes an empty cell.
std::string Optional(const std::optional<double>& value) {
  return value ? Shortest(*value) : std::string();
}

// A text of the plan's or the operator's as a CSV field no spreadsheet runs as a formula.
std::string CsvText(const std::string& text) {
  // A leading =, +, - or @ gets an apostrophe, so "-5 dB?" is filed as "'-5 dB?" before CsvField
  // applies the CSV quoting.
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos) {
    return CsvField("'" + text);
  }
  return CsvField(text);
}

// The limits as the plan wrote them, joined by "-": "49.0-51.0".
std::string Limits(const PlanCheck& check) { return check.lowText + "-" + check.highText; }

// One UTF-8 sequence at `at`: its length, 0 when the bytes there are none.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t least = 0;
  // The lead byte fixes the length and the least code point that length may carry; C0, C1 and F5
  // to FF are never leads and give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected.
  if (at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // C3 A9 the code starts at 3, then (3 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length
  // is 2.
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // U+FFFE and U+FFFF are no characters of XML.
  if (code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

// One step's check as plotted: its numeric limits, its median when it got readings, and whether it
// passed.
struct PlotPoint {
  int step;
  double low, high;
  std::optional<double> median;
  bool pass;
};

// The values of every step that checks `quantity` against their limits.
std::string Plot(PlanQuantity quantity, const std::vector<PlotPoint>& points) {
  // Needs at least one point; PlanReportHtml only calls it for non-empty lists.
  const PlanQuantityInfo& info = QuantityInfo(quantity);
  constexpr double kWidth = 520, kHeight = 220, kLeft = 70, kRight = 20, kTop = 20, kBottom = 40;
  // The range covers every limit and median, starting from the first point's limits.
  double lo = points.front().low, hi = points.front().high;
  for (const PlotPoint& p : points) {
    lo = std::min({lo, p.low, p.median.value_or(p.low)});
    hi = std::max({hi, p.high, p.median.value_or(p.high)});
  }
  // The range gets a 10 percent margin on each side. When all values are equal the margin is 10
  // percent of the value but at least 1, so the range never has zero height: limits of 50 to 50
  // give 45 to 55.
  const double pad = hi > lo ? (hi - lo) * 0.1 : std::max(1.0, std::abs(hi) * 0.1);
  lo -= pad;
  hi += pad;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  // Maps a value to its SVG y, with hi at the plot's top edge and lo at its bottom; plotH is 220 -
  // 20 - 40 = 160, so the middle of the range sits at y 100.
  const auto y = [&](double v) { return kTop + (hi - v) / (hi - lo) * plotH; };
  // Each point gets an equal slot across the 430-unit plot width: four points give slots of 107.5.
  const double slot = plotW / static_cast<double>(points.size());
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(kWidth, 0) +
                    "\" height=\"" + Fixed(kHeight, 0) + "\" viewBox=\"0 0 " + Fixed(kWidth, 0) +
                    " " + Fixed(kHeight, 0) + "\" role=\"img\">\n";
  svg +=
      "<title>" + XmlText(std::string(info.name) + " (" + info.unit + ") per step") + "</title>\n";
  svg += "<rect x=\"" + Fixed(kLeft, 0) + "\" y=\"" + Fixed(kTop, 0) + "\" width=\"" +
         Fixed(plotW, 0) + "\" height=\"" + Fixed(plotH, 0) +
         "\" fill=\"none\" stroke=\"#888\"/>\n";
  // Axis labels at the padded top and bottom, with one more decimal than the quantity's own.
  for (double v : {hi, lo}) {
    svg += "<text x=\"" + Fixed(kLeft - 6, 0) + "\" y=\"" + Fixed(y(v) + 4, 1) +
           "\" text-anchor=\"end\" font-size=\"11\">" + XmlText(Fixed(v, info.decimals + 1)) +
           "</text>\n";
  }
  svg += "<text x=\"8\" y=\"" + Fixed(kTop + plotH / 2, 1) + "\" font-size=\"11\">" +
         XmlText(info.unit) + "</text>\n";
  for (size_t i = 0; i < points.size(); ++i) {
    const PlotPoint& p = points[i];
    const double cx = kLeft + slot * (static_cast<double>(i) + 0.5);
    // The band is at most 24 wide, and its height is at least 1 so equal limits still show.
    const double bandW = std::min(24.0, slot * 0.6);
    // The limits as a band, the median as a dot on it.
    svg += "<rect class=\"limits\" x=\"" + Fixed(cx - bandW / 2, 1) + "\" y=\"" +
           Fixed(y(p.high), 1) + "\" width=\"" + Fixed(bandW, 1) + "\" height=\"" +
           Fixed(std::max(1.0, y(p.low) - y(p.high)), 1) +
           "\" fill=\"#cfe3cf\" stroke=\"#5a5\"/>\n";
    // A check with no reading gets a band but no dot.
    if (p.median) {
      svg += "<circle class=\"median\" cx=\"" + Fixed(cx, 1) + "\" cy=\"" + Fixed(y(*p.median), 1) +
             "\" r=\"4\" fill=\"" + (p.pass ? "#070" : "#c00") + "\"/>\n";
    }
    svg += "<text x=\"" + Fixed(cx, 1) + "\" y=\"" + Fixed(kTop + plotH + 16, 1) +
           "\" text-anchor=\"middle\" font-size=\"11\">" +
           XmlText("step " + std::to_string(p.step)) + "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

// A table cell with its text escaped and an optional class that sets its colour.
std::string Cell(const std::string& text, const char* cls = nullptr) {
  return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" +
         XmlText(text) + "</td>";
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte of 0x80 or above starts a UTF-8 sequence: a valid one is copied whole, otherwise only
    // that byte becomes U+FFFD and the scan resumes at the next byte.
    if (c >= 0x80) {
      const size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    // ASCII: the five markup characters become entities.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters other than tab and LF, CR among them, become U+FFFD.
        if (c < 0x20 && c != '\t' && c != '\n') {
          out += "\xEF\xBF\xBD";
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out;
}

std::string CheckResultLine(int step, const CheckOutcome& check) {
  const PlanQuantityInfo& info = QuantityInfo(check.check.quantity);
  // The median is printed with the quantity's own decimals and unit; a check with no readings says
  // "no reading".
  const std::string median = check.median ? Fixed(*check.median, info.decimals) + " " + info.unit
                                          : std::string("no reading");
  return "step " + std::to_string(step) + "  " + info.name + "  " + median + "  " +
         Limits(check.check) + "  " + ResultText(check.pass);
}

std::string AskResultLine(int step, const AskOutcome& ask) {
  return "step " + std::to_string(step) + "  Ask  " + ask.question + "  " + AnswerText(ask.answer) +
         "  " + AskResultText(ask.answer);
}

std::string StepResultLines(const StepOutcome& step) {
  std::string lines;
  for (const CheckOutcome& c : step.checks) lines += CheckResultLine(step.number, c) + "\n";
  for (const AskOutcome& a : step.asks) lines += AskResultLine(step.number, a) + "\n";
  return lines;
}

std::string PlanReportCsv(const PlanReportInfo& info, const PlanRun& run) {
  // The first row carries the particulars as key=value fields, with the title after "# ".
  std::string csv = CsvField("# " + info.title) + "," + CsvField("sounder=" + info.sounder) + "," +
                    CsvField("port=" + info.port) + "," + CsvField("model=" + info.model) + "," +
                    CsvField("date=" + IsoLocalTime(info.date)) + "\n";
  csv += CsvRow({"step", "check", "median", "min", "max", "low", "high", "result"});
  for (const StepOutcome& step : run.steps) {
    const std::string n = std::to_string(step.number);
    for (const CheckOutcome& c : step.checks) {
      // A check row's low and high are the plan's own texts, so the CSV shows the limits as
      // written.
      csv += CsvRow({n, QuantityInfo(c.check.quantity).name, Optional(c.median), Optional(c.min),
                     Optional(c.max), c.check.lowText, c.check.highText, ResultText(c.pass)});
    }
    for (const AskOutcome& a : step.asks) {
      // A question's row is built by hand: its text under check, its answer under median, five
      // empty fields, then its result, which makes eight fields as in the header.
      csv += n + "," + CsvText("Ask: " + a.question) + "," + AnswerText(a.answer) + ",,,,," +
             AskResultText(a.answer) + "\n";
    }
  }
  return csv;
}

std::string PlanReportHtml(const PlanReportInfo& info, const PlanRun& run) {
  const PlanVerdict verdict = VerdictOf(run);
  // The verdict's colour class: INCOMPLETE and NOT ASKED share "open".
  const char* verdictClass = verdict == PlanVerdict::kPassed   ? "pass"
                             : verdict == PlanVerdict::kFailed ? "fail"
                                                               : "open";
  // The XML declaration and the xmlns keep the page well-formed XHTML, so it parses as XML as well
  // as HTML.
  std::string h =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      "<meta charset=\"UTF-8\"/>\n<title>" +
      XmlText(info.title + " - " + info.sounder) +
      "</title>\n<style>\n"
      "body { font-family: sans-serif; margin: 2em; }\n"
      "table { border-collapse: collapse; margin: 1em 0; }\n"
      "td, th { border: 1px solid #999; padding: 0.2em 0.6em; text-align: left; }\n"
      ".verdict { font-size: 2em; font-weight: bold; }\n"
      ".pass { color: #070; } .fail { color: #c00; } .open { color: #a60; }\n"
      "</style>\n</head>\n<body>\n";
  h += "<h1>" + XmlText(info.title) + "</h1>\n";
  h += std::string("<p class=\"verdict ") + verdictClass + "\" id=\"verdict\">" +
       XmlText(VerdictText(verdict)) + "</p>\n";
  // A stopped or lost run says so, since the table holds only the finished steps.
  if (run.end != PlanEnd::kCompleted) {
    h += "<p>" +
         XmlText(run.end == PlanEnd::kStopped ? "The run was stopped: the steps done are below."
                                              : "The unit was lost: the steps done are below.") +
         "</p>\n";
  }
  h += "<table id=\"particulars\">\n";
  const std::pair<const char*, std::string> particulars[] = {{"Sounder", info.sounder},
                                                             {"Port", info.port},
                                                             {"Unit model", info.model},
                                                             {"Date", IsoLocalTime(info.date)}};
  for (const auto& [name, value] : particulars) {
    h += "<tr><th>" + XmlText(name) + "</th>" + Cell(value) + "</tr>\n";
  }
  h += "</table>\n<table id=\"results\">\n<tr>";
  for (const char* column : {"step", "check", "median", "min", "max", "low", "high", "result"}) {
    h += std::string("<th>") + column + "</th>";
  }
  h += "</tr>\n";
  // One list of plot points per quantity, indexed by the quantity's value and filled in step order
  // while the table is written.
  std::array<std::vector<PlotPoint>, kPlanQuantities> plots;
  for (const StepOutcome& step : run.steps) {
    const std::string n = std::to_string(step.number);
    for (const CheckOutcome& c : step.checks) {
      const char* result = ResultText(c.pass);
      h += "<tr>" + Cell(n) + Cell(QuantityInfo(c.check.quantity).name) + Cell(Optional(c.median)) +
           Cell(Optional(c.min)) + Cell(Optional(c.max)) + Cell(c.check.lowText) +
           Cell(c.check.highText) + Cell(result, c.pass ? "pass" : "fail") + "</tr>\n";
      // The plot uses the numeric limits, while the table shows their texts.
      plots[static_cast<size_t>(c.check.quantity)].push_back(
          {step.number, c.check.low, c.check.high, c.median, c.pass});
    }
    for (const AskOutcome& a : step.asks) {
      const char* result = AskResultText(a.answer);
      h += "<tr>" + Cell(n) + Cell("Ask: " + a.question) + Cell(AnswerText(a.answer)) + Cell("") +
           Cell("") + Cell("") + Cell("") +
           Cell(result, a.answer == PlanAnswer::kYes  ? "pass"
                        : a.answer == PlanAnswer::kNo ? "fail"
                                                      : "open") +
           "</tr>\n";
    }
  }
  h += "</table>\n";
  // Plots follow quantity order, and a quantity that no step checked gets no plot.
  for (int q = 0; q < kPlanQuantities; ++q) {
    const auto& points = plots[static_cast<size_t>(q)];
    if (points.empty()) continue;
    const PlanQuantityInfo& qi = QuantityInfo(static_cast<PlanQuantity>(q));
    h += "<h2>" + XmlText(std::string(qi.name) + " (" + qi.unit + ")") + "</h2>\n";
    h += Plot(static_cast<PlanQuantity>(q), points);
  }
  h += "</body>\n</html>\n";
  return h;
}

// The ".csv" ending is matched in any case and only when something precedes it: "Run.CSV" becomes
// "Run.html", "report" becomes "report.html", and a path of just ".csv" becomes ".csv.html".
std::string HtmlPathBeside(const std::string& csvPath) {
  const std::string csv = ".csv";
  if (csvPath.size() > csv.size()) {
    std::string tail = csvPath.substr(csvPath.size() - csv.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail == csv) return csvPath.substr(0, csvPath.size() - csv.size()) + ".html";
  }
  return csvPath + ".html";
}

bool WritePlanReport(const std::string& csvPath, const PlanReportInfo& info, const PlanRun& run,
                     std::string& error) {
  // The CSV is written first. When it fails the HTML is not attempted, and when only the HTML
  // fails the CSV stays on disk.
  return WriteTextFile(csvPath, PlanReportCsv(info, run), error) &&
         WriteTextFile(HtmlPathBeside(csvPath), PlanReportHtml(info, run), error);
}

}  // namespace vorn::panel
