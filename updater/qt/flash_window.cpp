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
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <algorithm>

#include "base/stop_signals.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/port_dialog.h"
#include "updater/program_unit.h"

namespace vorn::updater {

namespace {

constexpr int kIconPixels = 32;
constexpr const char* kIconResource = ":/flash/vorn7q.svg";

QString FromCrLf(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

FlashWindow::FlashWindow()
    : port_(UpdaterProfile, choice_, clock_), updater_(port_, *this, clock_) {
  setWindowTitle(QString::fromLatin1(kFlashTitle));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));
  setFont(WindowFont());
  BuildControls();
  choosePort_ = MakeChoosePort(
      {client_, kUpdaterPortDialogOffset, windowIcon(), [this](int code) { EndProgram(code); }});
}

FlashWindow::~FlashWindow() = default;

void FlashWindow::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* menu = new QMenuBar(this);
  commPort_ = menu->addAction(QString::fromLatin1(kCommPortMenuText));
  commPort_->setProperty("controlId", kCommPortMenu);
  connect(commPort_, &QAction::triggered, this, &FlashWindow::RunCommPortMenu);
  layout->setMenuBar(menu);

  const BaseUnits units = BaseUnitsOf(font());
  client_ = new QWidget(this);
  client_->setFixedSize(DuSize(units, kWindowWidthDu, kWindowHeightDu));
  layout->addWidget(client_);
  QWidget* client = client_;

  for (const FlashControlSpec& row : FlashControls()) {
    QWidget* widget = nullptr;
    switch (row.kind) {
      case FlashControlKind::PushButton: {
        auto* button = new QPushButton(QString::fromLatin1(row.text), client);
        button->setAutoDefault(false);
        if (row.id == kQuitButton) connect(button, &QPushButton::clicked, this, &FlashWindow::Quit);
        if (row.id == kUpdateButton) {
          connect(button, &QPushButton::clicked, this, &FlashWindow::RunUpdate);
        }
        widget = button;
        break;
      }
      case FlashControlKind::ProgressBar: {
        progressBar_ = new QProgressBar(client);
        progressBar_->setAccessibleName(QString::fromLatin1(row.text));
        progressBar_->setTextVisible(false);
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

QWidget* FlashWindow::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

bool FlashWindow::Initialise() {
  // Centred before the port loop: the start-up dialog is placed from the window's client
  // area while the window itself is not shown yet.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  choice_.portNumber = 0;
  choice_.portText = std::string(kInitialPortText);
  if (!RunStartupPortLoop(port_, choice_, choosePort_)) return false;
  for (std::string_view line : kStartLines) ShowStatus(std::string(line));
  return true;
}

void FlashWindow::RunUpdate() {
  // One attempt per run: the sequence blocks this thread, and its pauses let the window
  // repaint without handling input, so this cannot be entered twice.
  if (updating_ || ended_) return;
  updating_ = true;
  const bool completed = ProgramUnitAndLog(updater_, choice_.portNumber);
  updating_ = false;
  if (completed) EndProgram(0);
}

void FlashWindow::Quit() {
  if (updating_) return;
  EndProgram(0);
}

void FlashWindow::RunCommPortMenu() {
  if (updating_ || ended_) return;
  inPortMenu_ = true;
  // A stop closes the dialog; the loop must then end instead of showing it again.
  RunMenuPortLoop(port_, choice_, [this](SerialPort& port, PortChoice& choice) {
    const PortDialogEnd end = Stopping() ? PortDialogEnd::kProgramEnded : choosePort_(port, choice);
    return Stopping() ? PortDialogEnd::kProgramEnded : end;
  });
  inPortMenu_ = false;
  if (Stopping()) {
    port_.ClosePort();
    EndProgram(0);
  }
}

void FlashWindow::WatchStopSignals(const StopSignals& stopSignals) {
  stopSignals_ = &stopSignals;
  delete stopNotifier_;
  stopNotifier_ = nullptr;
  // Without a pipe to watch (Windows), the update loop still sees the request between
  // two exchanges.
  if (stopSignals.NotifyFd() < 0) return;
  stopNotifier_ = new QSocketNotifier(stopSignals.NotifyFd(), QSocketNotifier::Read, this);
  connect(stopNotifier_, &QSocketNotifier::activated, this, &FlashWindow::OnStopSignal);
}

void FlashWindow::OnStopSignal() {
  stopSignals_->Drain();
  if (ended_) return;
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  // A running update or port menu loop ends itself at its next boundary.
  if (updating_ || inPortMenu_) return;
  port_.ClosePort();
  EndProgram(0);
}

void FlashWindow::closeEvent(QCloseEvent* event) {
  if (updating_) {
    event->ignore();
    return;
  }
  event->accept();
}

void FlashWindow::ShowStatus(const std::string& text) {
  statusList_->addItem(QString::fromStdString(text));
  statusList_->clearSelection();
  statusList_->scrollToBottom();
}

void FlashWindow::SetProgressRange(int32_t minimum, int32_t maximum) {
  progressMin_ = minimum;
  progressMax_ = maximum;
  // An empty range shows an empty bar (QProgressBar would show a busy indicator).
  progressBar_->setRange(minimum, std::max(maximum, minimum + 1));
  progressBar_->setValue(minimum);
}

void FlashWindow::SetProgressPosition(int32_t position) {
  // A position outside the range shows as the nearer end of the bar: after the last
  // page the position lies past the file's end address, and the bar shows full.
  progressBar_->setValue(progressMax_ <= progressMin_
                             ? progressMin_
                             : std::clamp(position, progressMin_, progressMax_));
}

Answer FlashWindow::MessageBox(const std::string& text, const std::string& title, Buttons buttons) {
  // Stopping: no box waits for a hand that is not coming (a logout, a kill).
  if (Stopping()) return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
  QMessageBox box(
      QMessageBox::NoIcon, QString::fromStdString(title), FromCrLf(text),
      buttons == Buttons::Ok ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel));
  // Every question of the update lets it write to the unit on OK: Enter must not.
  if (buttons == Buttons::OkCancel) box.setDefaultButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::ApplicationModal);
  box.raise();
  box.activateWindow();
  const int result = box.exec();
  return buttons == Buttons::OkCancel && result != QMessageBox::Ok ? Answer::Cancel : Answer::Ok;
}

std::string FlashWindow::InputBox(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
  if (Stopping()) return {};
  QInputDialog box;
  box.setWindowTitle(QString::fromStdString(title));
  box.setLabelText(QString::fromStdString(prompt));
  box.setInputMode(QInputDialog::TextInput);
  box.setTextEchoMode(QLineEdit::Password);
  box.setTextValue(QString::fromStdString(defaultText));
  box.setWindowModality(Qt::ApplicationModal);
  if (box.exec() != QDialog::Accepted) return {};
  return box.textValue().toStdString();
}

std::string FlashWindow::OpenFileDialog(const FileDialogRequest& request) {
  if (Stopping()) return {};
  QFileDialog dialog(this, QString::fromStdString(request.title), QDir::currentPath(),
                     QString::fromStdString(request.filterName + " (" + request.pattern + ")"));
  // Qt's own dialog, whose filter ignores letter case: firmware files are named in lower
  // case (VORN7QC_V0110.hex) and must be listed under "*.HEX". A desktop's native
  // dialog may match the pattern's case exactly and hide them.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

void FlashWindow::EndProgram(int exitCode) {
  ended_ = true;
  if (endHook_) {
    endHook_(exitCode);
  } else {
    QCoreApplication::exit(exitCode);
  }
}

}  // namespace vorn::updater
