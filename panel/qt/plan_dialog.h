#pragma once
// File, "Run Test Plan..." on Qt: what panel/plan_menu.h asks of a face, drawn. The open
// dialog, the input box, the Yes/No boxes and a small non-modal dialog of the steps (a
// list, a state line, Stop that becomes Close), all owned by the main window. The
// sequence and every text are the logic's.
//
//   QtPlanWindow planWindow(&window, fileDialogs);
//   RunTestPlanFromMenu(engine, planWindow);

#include <QDialog>
#include <QPointer>

#include "panel/plan_menu.h"
#include "panel/record_menu.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vorn::panel {

// The steps dialog; its objectName is kRunTestPlanTitle.
class PlanStepsDialog : public QDialog {
 public:
  explicit PlanStepsDialog(QWidget* parent);
  QLabel* Title() const { return title_; }
  QListWidget* Rows() const { return rows_; }
  QLabel* State() const { return state_; }
  QPushButton* StopButton() const { return stop_; }
  bool StopPressed() const { return stopPressed_; }
  void SetEnded();

 private:
  QLabel* title_;
  QListWidget* rows_;
  QLabel* state_;
  QPushButton* stop_;
  bool stopPressed_ = false;
  bool ended_ = false;
};

class QtPlanWindow final : public PlanWindow {
 public:
  // `window` is the main window; `saveDialogs` its save dialogs, for the report.
  QtPlanWindow(QWidget* window, SaveDialogs& saveDialogs);
  ~QtPlanWindow() override;

  std::string AskPlanFileName() override;
  std::optional<std::string> AskSounderId(const std::string& question) override;
  void ShowMessage(const std::string& text) override;
  void ShowSteps(const std::string& title, const std::vector<std::string>& rows) override;
  void ShowStepRow(size_t index, const std::string& text) override;
  void ShowRunState(const std::string& text) override;
  bool StopPressed() override;
  std::optional<bool> AskYesNo(const std::string& question) override;
  std::string AskReportFileName(const std::string& suggestedPath) override;
  void RunEnded() override;
  // Keeps the steps dialog, once shown, until the operator closes it; the next run gets a
  // new one.
  void Finished() override;
  PlanStepsDialog* Steps() const { return steps_; }

 private:
  QPointer<QWidget> window_;
  SaveDialogs& saveDialogs_;
  QPointer<PlanStepsDialog> steps_;
};

}  // namespace vorn::panel
