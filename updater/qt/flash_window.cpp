/*
 * Builds the updater window from the FlashControls table: each control is placed in dialog units
 * inside a fixed-size client area below the menu bar, and Quit, Update and the Comm Port item are
 * wired to the controller. The controller calls back through the view methods here. Status lines
 * go to the list and progress goes to the bar. Questions go to modal Qt dialogs, and the end of
 * the program goes to the end hook or to Qt's event loop. Initialise runs before the window is
 * shown, and closing is allowed only when the controller agrees.
 */
#include "updater/qt/flash_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt/dialog_units.h"
#include "ui/qt/port_dialog.h"

namespace vorn::updater {

namespace {

constexpr int kIconPixels = 32;
constexpr const char* kIconResource = ":/flash/vorn7q.svg";

// Turns each CR LF pair into a single LF for Qt's dialogs; a lone CR or LF is left as it is.
QString FromCrLf(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

// controller_ is declared after clock_, so the clock it is given already exists.
FlashWindow::FlashWindow() : controller_(*this, clock_) {
  setWindowTitle(QString::fromLatin1(kFlashTitle));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));
  setFont(WindowFont());
  BuildControls();
  // The chooser is given client_, which BuildControls creates, so the chooser must be set after
  // BuildControls.
  controller_.SetChoosePort(MakeChoosePort({client_, kUpdaterPortDialogOffset, windowIcon(),
                                            [this](int code) { controller_.End(code); }}));
}

FlashWindow::~FlashWindow() = default;

void FlashWindow::BuildControls() {
  // With no margins or spacing and a fixed size constraint, the window is exactly the menu bar
  // plus the client area.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* menu = new QMenuBar(this);
  commPort_ = menu->addAction(QString::fromLatin1(kCommPortMenuText));
  commPort_->setProperty("controlId", kCommPortMenu);
  connect(commPort_, &QAction::triggered, this, [this] { controller_.CommPortChosen(); });
  layout->setMenuBar(menu);

  // Dialog units come from the window font, which the constructor sets before BuildControls runs.
  const BaseUnits units = BaseUnitsOf(font());
  client_ = new QWidget(this);
  client_->setFixedSize(DuSize(units, kWindowWidthDu, kWindowHeightDu));
  layout->addWidget(client_);
  QWidget* client = client_;

  // Each table row becomes one widget, stored under its id; a repeated id would leave only the
  // last widget in controls_.
  for (const FlashControlSpec& row : FlashControls()) {
    QWidget* widget = nullptr;
    switch (row.kind) {
      case FlashControlKind::PushButton: {
        auto* button = new QPushButton(QString::fromLatin1(row.text), client);
        // No button becomes the default one that Enter would press.
        button->setAutoDefault(false);
        if (row.id == kQuitButton) {
          connect(button, &QPushButton::clicked, this, [this] { controller_.QuitPressed(); });
        }
        if (row.id == kUpdateButton) {
          connect(button, &QPushButton::clicked, this, [this] { controller_.UpdatePressed(); });
        }
        widget = button;
        break;
      }
      case FlashControlKind::ProgressBar: {
        progressBar_ = new QProgressBar(client);
        progressBar_->setAccessibleName(QString::fromLatin1(row.text));
        progressBar_->setTextVisible(false);
        // A range of 0 to 1 at value 0 shows an empty bar until the controller sets the real
        // range.
        progressBar_->setRange(0, 1);
        progressBar_->setValue(0);
        widget = progressBar_;
        break;
      }
      case FlashControlKind::StatusList: {
        statusList_ = new QListWidget(client);
        statusList_->setSelectionMode(QAbstractItemView::NoSelection);
        statusList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        statusList_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        widget = statusList_;
        break;
      }
      case FlashControlKind::Icon: {
        auto* icon = new QLabel(client);
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        icon->setPixmap(QIcon(QString::fromLatin1(kIconResource)).pixmap(kIconPixels, kIconPixels));
        widget = icon;
        break;
      }
    }
    widget->setGeometry(DuRect(units, row.x, row.y, row.width, row.height));
    widget->setProperty("controlId", row.id);
    controls_[row.id] = widget;
  }
}

// Returns nullptr for an id the table did not create.
QWidget* FlashWindow::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

bool FlashWindow::Initialise() {
  // Centred before the port loop: the start-up dialog is placed from the window's client
  // area while the window itself is not shown yet.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // adjustSize fixes the size first, so rect() is the final one. For example, a screen centre of
    // (960,540) and a 400x300 window (rect centre (199,149)) place the window at (761,391).
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  // The controller's start-up result is returned unchanged.
  return controller_.Start();
}

void FlashWindow::CloseDialogs() {
  // Closes only the topmost modal dialog; with none open, nothing happens.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

void FlashWindow::closeEvent(QCloseEvent* event) {
  if (controller_.MayClose()) {
    event->accept();
  } else {
    // Ignoring the event keeps the window open.
    event->ignore();
  }
}

void FlashWindow::ShowStatus(const std::string& text) {
  statusList_->addItem(QString::fromStdString(text));
  // Clears any selection and scrolls to the newest line.
  statusList_->clearSelection();
  statusList_->scrollToBottom();
}

void FlashWindow::SetProgressRange(int32_t minimum, int32_t maximum) {
  // An empty range shows an empty bar (QProgressBar would show a busy indicator).
  progressBar_->setRange(minimum, std::max(maximum, minimum + 1));
  // For example, a range of (0,0) becomes (0,1) with the value at 0.
  progressBar_->setValue(minimum);
}

void FlashWindow::SetProgressPosition(int32_t position) { progressBar_->setValue(position); }

Answer FlashWindow::MessageBox(const std::string& text, const std::string& title, Buttons buttons) {
  QMessageBox box(
      QMessageBox::NoIcon, QString::fromStdString(title), FromCrLf(text),
      buttons == Buttons::Ok ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel));
  // Every question of the update lets it write to the unit on OK: Enter must not.
  if (buttons == Buttons::OkCancel) box.setDefaultButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::ApplicationModal);
  // Raised and activated so the question is in front of the window.
  box.raise();
  box.activateWindow();
  const int result = box.exec();
  // In an OK-only box any result, including Escape or closing it, counts as Ok. With OK and
  // Cancel, anything but OK is Cancel.
  return buttons == Buttons::OkCancel && result != QMessageBox::Ok ? Answer::Cancel : Answer::Ok;
}

std::string FlashWindow::InputBox(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
  QInputDialog box;
  box.setWindowTitle(QString::fromStdString(title));
  box.setLabelText(QString::fromStdString(prompt));
  box.setInputMode(QInputDialog::TextInput);
  // Typed characters are hidden.
  box.setTextEchoMode(QLineEdit::Password);
  box.setTextValue(QString::fromStdString(defaultText));
  box.setWindowModality(Qt::ApplicationModal);
  // Cancelling or closing gives an empty string, the same as an empty entry.
  if (box.exec() != QDialog::Accepted) return {};
  return box.textValue().toStdString();
}

std::string FlashWindow::OpenFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(this, QString::fromStdString(request.title), QDir::currentPath(),
                     QString::fromStdString(request.filterName + " (" + request.pattern + ")"));
  // Qt's own dialog, whose filter ignores letter case: firmware files are named in lower
  // case (VORN7QC_V0110.hex) and must be listed under "*.HEX". A desktop's native
  // dialog may match the pattern's case exactly and hide them.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The suffix is added to a typed name that has none.
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  // Returns an empty string when the dialog is cancelled or nothing is selected.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

void FlashWindow::EndProgram(int exitCode) {
  // A set hook replaces leaving the event loop.
  if (endHook_) {
    endHook_(exitCode);
  } else {
    QCoreApplication::exit(exitCode);
  }
}

}  // namespace vorn::updater
