/*
 * Draws the test-plan run for Qt. QtPlanWindow answers the plan logic's questions with modal file,
 * text and Yes/No boxes, and keeps one PlanStepsDialog that lists the steps and the run state
 * while the run goes on. ShowSteps creates the steps dialog on first use and shows it non-modal.
 * Until then ShowStepRow and ShowRunState do nothing and StopPressed answers false. RunEnded turns
 * Stop into Close, and Finished then holds the dialog modal until the operator closes it, and
 * deletes it so the next ShowSteps builds a fresh one.
 */
#include "panel/qt/plan_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn::panel {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PlanStepsDialog::PlanStepsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(kRunTestPlanTitle);
  setWindowTitle(kRunTestPlanTitle);
  auto* layout = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  rows_ = new QListWidget(this);
  rows_->setMinimumWidth(420);
  state_ = new QLabel(this);
  state_->setTextFormat(Qt::PlainText);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(stop_);
  layout->addWidget(title_);
  layout->addWidget(rows_);
  layout->addWidget(state_);
  layout->addLayout(buttons);
  // Before the run ends, Stop only records the request, which the run polls through StopPressed,
  // and disables itself so it takes effect once; after SetEnded the same button closes the dialog.
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (ended_) {
      accept();
    } else {
      stopPressed_ = true;
      stop_->setEnabled(false);
    }
  });
}

void PlanStepsDialog::SetEnded() {
  ended_ = true;
  stop_->setText(QStringLiteral("Close"));
  stop_->setEnabled(true);
}

QtPlanWindow::QtPlanWindow(QWidget* window, SaveDialogs& saveDialogs)
    : window_(window), saveDialogs_(saveDialogs) {}

// steps_ is a QPointer, so a dialog already deleted by Finished leaves it null and this delete
// does nothing.
QtPlanWindow::~QtPlanWindow() { delete steps_.data(); }

std::string QtPlanWindow::AskPlanFileName() {
  QFileDialog dialog(window_, QString::fromLatin1(kRunTestPlanTitle));
  dialog.setObjectName(kRunTestPlanTitle);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("Test plan (*.vtp)"), QStringLiteral("All files (*)")});
  // An empty string tells the caller the operator cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

std::optional<std::string> QtPlanWindow::AskSounderId(const std::string& question) {
  bool ok = false;
  const QString id = QInputDialog::getText(window_, QString::fromLatin1(kRunTestPlanTitle),
                                           Text(question), QLineEdit::Normal, {}, &ok);
  // Cancel gives nullopt; OK with an empty box gives an empty id, which is a separate answer.
  if (!ok) return std::nullopt;
  return id.toStdString();
}

void QtPlanWindow::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kRunTestPlanTitle), Text(text),
                  QMessageBox::Ok, steps_ ? static_cast<QWidget*>(steps_) : window_.data());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtPlanWindow::ShowSteps(const std::string& title, const std::vector<std::string>& rows) {
  // The dialog is reused within a run; only its title and rows are replaced.
  if (!steps_) steps_ = new PlanStepsDialog(window_);
  steps_->Title()->setText(Text(title));
  steps_->Rows()->clear();
  for (const std::string& row : rows) steps_->Rows()->addItem(Text(row));
  steps_->show();
}

void QtPlanWindow::ShowStepRow(size_t index, const std::string& text) {
  if (!steps_) return;
  // An index past the list makes item() return null, so the call changes nothing.
  if (QListWidgetItem* item = steps_->Rows()->item(static_cast<int>(index))) {
    item->setText(Text(text));
    steps_->Rows()->setCurrentItem(item);
  }
}

void QtPlanWindow::ShowRunState(const std::string& text) {
  if (steps_) steps_->State()->setText(Text(text));
}

bool QtPlanWindow::StopPressed() { return steps_ && steps_->StopPressed(); }

std::optional<bool> QtPlanWindow::AskYesNo(const std::string& question) {
  QMessageBox box(QMessageBox::Question, QString::fromLatin1(kRunTestPlanTitle), Text(question),
                  QMessageBox::Yes | QMessageBox::No,
                  steps_ ? static_cast<QWidget*>(steps_) : window_.data());
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(QMessageBox::NoButton);
  // Any result other than Yes or No, such as closing the box, becomes nullopt.
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return true;
  if (answer == QMessageBox::No) return false;
  return std::nullopt;
}

std::string QtPlanWindow::AskReportFileName(const std::string& suggestedPath) {
  return saveDialogs_.AskSaveName(
      {"Save Test Report", "CSV", "*.csv", "csv", suggestedPath, /*confirmReplace=*/true});
}

void QtPlanWindow::RunEnded() {
  if (steps_) steps_->SetEnded();
}

void QtPlanWindow::Finished() {
  if (steps_ && steps_->isVisible()) {
    // A dialog becomes modal only as it is shown.
    steps_->hide();
    // Blocks here until Close (accept) or the close box ends the dialog.
    steps_->exec();
  }
  delete steps_.data();
}

}  // namespace vorn::panel
