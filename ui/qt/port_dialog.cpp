#include "ui/qt/port_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "serial/port_naming.h"
#include "ui/qt/dialog_units.h"

namespace vorn {

namespace {

using namespace port_dialog;

QRect RowRect(BaseUnits bu, const Row& row) { return DuRect(bu, row.x, row.y, row.w, row.h); }

// exec() results besides QDialog::Rejected (close box, Escape).
constexpr int kOkResult = 1;
constexpr int kCancelResult = 2;

// "Failure to find Comm. Port" comes to the front when it shows: at start-up the panel
// or the updater may sit behind the operator's other windows, and the box is all the
// program shows before it ends.
class ForegroundBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    raise();
    activateWindow();
  }
};

class PortDialog : public QDialog {
 public:
  // `tryOk` is asked on OK: "" closes the dialog, a reason keeps it open and shows why.
  PortDialog(const PortDialogSetup& setup, const std::vector<std::string>& entries, int selected,
             std::function<std::string(const std::string& comboText)> tryOk)
      : QDialog(setup.owner != nullptr ? setup.owner->window() : nullptr),
        tryOk_(std::move(tryOk)) {
    setWindowTitle(QString::fromLatin1(kTitle));
    if (!setup.icon.isNull()) setWindowIcon(setup.icon);
    setFont(WindowFont());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const BaseUnits bu = BaseUnitsOf(font());
    setFixedSize(DuSize(bu, kWidthDu, kHeightDu));

    auto* label = new QLabel(QString::fromLatin1(kLabel.text), this);
    label->setObjectName(QString::number(kPortLabelId));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(RowRect(bu, kLabel));

    combo_ = new QComboBox(this);
    combo_->setObjectName(QString::number(kPortComboId));
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setCompleter(nullptr);  // the operator's text is taken as typed
    combo_->setFocusPolicy(Qt::StrongFocus);
    // Entries come sorted; kept in that order, so the list reads as a sorted combo box.
    for (const std::string& entry : entries) combo_->addItem(QString::fromStdString(entry));
    combo_->setCurrentIndex(selected);
    if (selected < 0) combo_->setEditText(QString());
    const QRect drop = RowRect(bu, kCombo);
    const int editHeight = combo_->sizeHint().height();
    combo_->setGeometry(drop.x(), drop.y(), drop.width(), editHeight);
    combo_->setMaxVisibleItems(
        std::max(1, (drop.height() - editHeight) / QFontMetrics(font()).height()));

    auto* ok = new QPushButton(QString::fromLatin1(kOk.text), this);
    ok->setObjectName(QString::number(kPortOkId));
    ok->setGeometry(RowRect(bu, kOk));
    ok->setFocusPolicy(Qt::ClickFocus);
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });

    auto* cancel = new QPushButton(QString::fromLatin1(kCancel.text), this);
    cancel->setObjectName(QString::number(kPortCancelId));
    cancel->setGeometry(RowRect(bu, kCancel));
    cancel->setFocusPolicy(Qt::ClickFocus);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(kCancelResult); });
    // Enter in the combo box presses OK.
    ok->setDefault(true);

    reason_ = new QLabel(this);
    reason_->setObjectName(QString::number(kPortReasonId));
    reason_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reason_->setWordWrap(true);
    reason_->setGeometry(RowRect(bu, kReason));

    if (setup.owner != nullptr) {
      owner_ = setup.owner;
      offset_ = DuPoint(bu, setup.offsetDu.x(), setup.offsetDu.y());
      Place();
    }
    combo_->setFocus();
  }

  std::string ComboText() const { return combo_->currentText().toStdString(); }

 protected:
  // Placed again once shown, when the window frame is known: the offset is that of the
  // dialog's outer corner.
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    Place();
  }

  // Focus keeping: the control that had the focus when the dialog lost activation gets
  // it back when the dialog is activated again.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) {
      if (!isActiveWindow()) {
        remembered_ = focusWidget();
      } else if (remembered_ != nullptr) {
        remembered_->setFocus(Qt::ActiveWindowFocusReason);
        remembered_ = nullptr;
      }
    }
    QDialog::changeEvent(event);
  }

 private:
  void Ok() {
    const std::string why = tryOk_ ? tryOk_(ComboText()) : std::string();
    if (why.empty()) {
      done(kOkResult);
      return;
    }
    reason_->setText(QString::fromStdString(why));
    combo_->setFocus(Qt::OtherFocusReason);
  }

  void Place() {
    if (owner_ == nullptr) return;
    const QPoint corner = owner_->mapToGlobal(QPoint(0, 0)) + offset_;
    if (QWindow* handle = windowHandle(); handle != nullptr && isVisible()) {
      handle->setFramePosition(corner);
    } else {
      move(corner);
    }
  }

  QPointer<QWidget> owner_;
  QPoint offset_;
  std::function<std::string(const std::string&)> tryOk_;
  QComboBox* combo_ = nullptr;
  QLabel* reason_ = nullptr;
  QPointer<QWidget> remembered_;
};

void EndProgram(const PortDialogSetup& setup, int exitCode) {
  if (setup.endProgram) {
    setup.endProgram(exitCode);
  } else {
    EndProgramNow(exitCode);
  }
}

}  // namespace

void EndProgramNow(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

PortDialogEnd ChoosePort(const PortDialogSetup& setup, SerialPort& port, PortChoice& choice) {
  const bool menuMode = choice.portMenuUsed;
  if (menuMode) port.ClosePort();
  const std::vector<std::string> entries = PortEntries(menuMode);
  if (!menuMode && entries.empty()) {
    // Why the port asked for did not open: in use, permission, an unplugged adapter.
    const std::optional<int> asked = PortNumberFromText(choice.portText);
    const std::string why = asked ? "COM" + std::to_string(*asked) +
                                        " cannot be opened: " + WhyPortDidNotOpen(*asked) +
                                        ".\nNo other port opens.\n"
                                  : std::string();
    ForegroundBox box(QMessageBox::NoIcon, QString::fromLatin1(kNoPortTitle),
                      QString::fromStdString(why + kNoPortText), QMessageBox::Ok,
                      setup.owner != nullptr ? setup.owner->window() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    EndProgram(setup, 0);
    return PortDialogEnd::kProgramEnded;
  }
  const int selected = menuMode ? EntryForPortText(entries, choice.portText) : 0;

  // In menu mode the port chosen is opened before the dialog closes; at start-up the list
  // holds only ports that opened a moment ago, and the start-up loop opens the one chosen.
  std::function<std::string(const std::string&)> tryOk;
  if (menuMode) {
    tryOk = [&port, &choice](const std::string& comboText) {
      return TryPortFromDialog(port, choice, comboText);
    };
  }
  PortDialog dialog(setup, entries, selected, std::move(tryOk));
  switch (dialog.exec()) {
    case kOkResult:
      if (!menuMode) choice.portText = PortTextFromEntry(dialog.ComboText());
      return PortDialogEnd::kOk;
    case kCancelResult:
      if (!menuMode) {
        EndProgram(setup, 0);
        return PortDialogEnd::kProgramEnded;
      }
      CancelFromMenu(choice);
      return PortDialogEnd::kCancel;
    default:
      return PortDialogEnd::kClosed;
  }
}

ChoosePortFn MakeChoosePort(PortDialogSetup setup) {
  return [setup = std::move(setup)](SerialPort& port, PortChoice& choice) {
    return ChoosePort(setup, port, choice);
  };
}

}  // namespace vorn
