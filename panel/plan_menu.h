#pragma once
// File, "Run Test Plan..." (1132): a test plan run from the window, the same run as
// vornctl --plan. The sequence lives here once; a face only draws what PlanWindow asks:
//   1. the plan file ("*.vtp"), from an open dialog; a refused plan says why and ends;
//   2. the sounder's ID, from an input box (Cancel ends);
//   3. a small dialog with one row per step and its state, which the run fills in as it
//      goes (the main window's boxes keep showing the live values); its Stop ends the run
//      before the next step;
//   4. each question as a Yes/No box;
//   5. the verdict, then the report offered beside the plan (a save dialog, CSV with its
//      HTML page beside it).
//
// Threads: UI thread only; the waits go through the engine's clock, which keeps the
// window answering.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "panel/panel_engine.h"
#include "panel/plan_runner.h"
#include "panel/test_plan.h"

namespace vorn::panel {

inline constexpr const char* kRunTestPlanTitle = "Run Test Plan";
inline constexpr const char* kSounderIdQuestion = "The sounder's ID (serial number):";

class PlanWindow {
 public:
  virtual ~PlanWindow() = default;
  // The open dialog for a plan ("Test plan", "*.vtp"): a path, "" when cancelled.
  virtual std::string AskPlanFileName() = 0;
  // The input box for the sounder's ID: nullopt when cancelled.
  virtual std::optional<std::string> AskSounderId(const std::string& question) = 0;
  // A message box with OK.
  virtual void ShowMessage(const std::string& text) = 0;
  // Opens the steps dialog with its title and one row per step.
  virtual void ShowSteps(const std::string& title, const std::vector<std::string>& rows) = 0;
  // A row's new text.
  virtual void ShowStepRow(size_t index, const std::string& text) = 0;
  // The line under the rows: what the run is at, then its verdict.
  virtual void ShowRunState(const std::string& text) = 0;
  // True once the operator pressed the dialog's Stop.
  virtual bool StopPressed() = 0;
  // A question with Yes and No: true Yes, false No, nullopt when it was closed unanswered.
  virtual std::optional<bool> AskYesNo(const std::string& question) = 0;
  // The save dialog for the report, "CSV" "*.csv", starting at `suggestedPath`: the path,
  // "" when cancelled.
  virtual std::string AskReportFileName(const std::string& suggestedPath) = 0;
  // The run has ended: the dialog's Stop becomes Close.
  virtual void RunEnded() = 0;
  // The command is over (after the report was saved or not): a steps dialog shown stays
  // until the operator closes it.
  virtual void Finished() = 0;
};

// A step's row before it runs: "Step 2" and what it checks and asks
// ("Step 2  Frequency, Period; 1 question").
std::string StepRowText(const PlanStep& step);
// "Step 2  measuring..." while it runs; its results ("Step 2  Frequency 50.02 kHz PASS,
// Period 500.0 ms FAIL") once done.
std::string StepDoneText(const StepOutcome& step);
// The report's suggested name beside the plan: the plan's folder, then the sounder's ID
// (or the plan's name) and the date: "<folder>/SN1234-20261214-104530.csv". Characters a
// file name cannot hold become "_".
std::string SuggestedReportPath(const std::string& planPath, const std::string& sounder,
                                std::chrono::system_clock::time_point now);

// The whole command.
void RunTestPlanFromMenu(PanelEngine& engine, PlanWindow& window);

}  // namespace vorn::panel
