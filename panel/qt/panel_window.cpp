#include "panel/qt/panel_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "panel/control_ids.h"
#include "panel/qt/cycle_graph.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/port_dialog.h"

namespace vorn::panel {

namespace {

constexpr int kWindowPoints = kWindowFontPoints;
constexpr int kLargePoints = kLargeFontPoints;

QString FromLatin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLatin1(const QString& text) { return text.toLatin1().toStdString(); }

// A track bar's page is a fifth of its range: a click beside the thumb moves it by a
// fifth of the scale, so five clicks cross it.
void ConfigureTrack(QSlider* track, int min, int max) {
  track->setRange(min, max);
  track->setTickInterval(std::max(1, max - min));  // ticks at the two ends only
  track->setPageStep(std::max(1, (max - min) / 5));
  track->setSingleStep(1);
}

// A push button, an option button or a check box; none takes the focus from the boxes.
QAbstractButton* NewButton(PanelControlKind kind, const QString& text, QWidget* parent) {
  if (kind == PanelControlKind::kOptionButton) {
    auto* option = new QRadioButton(text, parent);
    option->setFocusPolicy(Qt::ClickFocus);
    return option;
  }
  if (kind == PanelControlKind::kCheckBox) {
    auto* check = new QCheckBox(text, parent);
    check->setLayoutDirection(Qt::RightToLeft);  // text on the left of the box
    check->setFocusPolicy(Qt::ClickFocus);
    return check;
  }
  auto* button = new QPushButton(text, parent);
  // Enter belongs to the focused box, so no button may become the default.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::ClickFocus);
  return button;
}

QLineEdit* NewTextBox(Look look, const QString& text, QWidget* parent) {
  auto* box = new QLineEdit(text, parent);
  box->setCursorPosition(0);
  if (look == Look::kEditableSunken) {
    box->setFocusPolicy(Qt::StrongFocus);  // a tab stop
  } else {
    box->setFocusPolicy(Qt::ClickFocus);
  }
  if (look == Look::kReadOnlySunken) {
    box->setReadOnly(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    box->setPalette(palette);
  }
  if (look == Look::kEditableDefault) box->setFrame(false);
  return box;
}

}  // namespace

QIcon ProgramIcon() {
  static const QIcon icon = [] {
    QIcon built;
    QSvgRenderer renderer(QStringLiteral(":/vorn7q/vorn7q.svg"));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      QPixmap pixmap(size, size);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter);
      painter.end();
      built.addPixmap(pixmap);
    }
    return built;
  }();
  return icon;
}

PanelFonts MakePanelFonts() {
  return {DialogFont(kWindowPoints), DialogFont(kLargePoints, /*bold=*/true),
          DialogFont(kLargePoints), DialogFont(kLargePoints, /*bold=*/true, /*italic=*/true)};
}

PanelWindow::PanelWindow(PanelEvents* events) : events_(events), fonts_(MakePanelFonts()) {
  setWindowTitle(QString::fromLatin1(kPanelTitle.data(), kPanelTitle.size()));
  setWindowIcon(ProgramIcon());
  // Title bar with system menu, minimise and close; no maximise, no sizing border.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(fonts_.window);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  menuBar_ = new QMenuBar(this);
  layout->setMenuBar(menuBar_);
  client_ = new QWidget(this);
  client_->setFixedSize(DuSize(BaseUnitsOf(fonts_.window), kPanelWidthDu, kPanelHeightDu));
  layout->addWidget(client_);
  // Below the controls, so that their dialog-unit places stay as they are, in two parts:
  // the link to the unit (which port, when it was last heard), always shown, and beside
  // it what the last action came to. Neither part is a transient message of the status
  // bar's own, which would hide the other.
  statusBar_ = new QStatusBar(this);
  statusBar_->setSizeGripEnabled(false);
  linkLabel_ = new QLabel(statusBar_);
  linkLabel_->setObjectName(QStringLiteral("link"));
  statusBar_->addWidget(linkLabel_);
  statusLabel_ = new QLabel(statusBar_);
  statusLabel_->setObjectName(QStringLiteral("status"));
  statusBar_->addWidget(statusLabel_, 1);
  layout->addWidget(statusBar_);

  BuildMenu();
  BuildControls();

  pollTimer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % late
  connect(&pollTimer_, &QTimer::timeout, this, [this] {
    if (events_ != nullptr) events_->OnTimer();
  });
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::BuildMenu() {
  QMenu* file = menuBar_->addMenu(QString::fromLatin1(kFileMenuText));
  file->setSeparatorsCollapsible(false);
  auto add = [this](auto* where, const MenuSpec& item) {
    if (item.id == 0) {
      where->addSeparator();
      return;
    }
    QAction* action = where->addAction(QString::fromLatin1(item.text));
    action->setObjectName(QString::number(item.id));
    // A check item shows what the logic says (SetChecked), never a tick of its own.
    action->setCheckable(item.kind == MenuKind::kCheck);
    action->setEnabled(!item.disabled);
    const int id = item.id;
    connect(action, &QAction::triggered, this, [this, id, action] {
      if (action->isCheckable()) action->setChecked(!action->isChecked());
      if (events_ != nullptr) events_->OnCommand(id, kClickedCode);
    });
    menuActions_[id] = action;
  };
  for (const MenuSpec& item : FileMenu()) add(file, item);
  for (const MenuSpec& item : MenuBarCommands()) add(menuBar_, item);
  // F10 opens the first menu, and the arrow keys go on from there.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this, [this] {
    if (!menuBar_->actions().isEmpty()) menuBar_->setActiveAction(menuBar_->actions().first());
  });
}

QAction* PanelWindow::MenuAction(int id) const {
  auto it = menuActions_.find(id);
  return it == menuActions_.end() ? nullptr : it->second;
}

const QFont& PanelWindow::FontFor(FontRole role) const {
  switch (role) {
    case FontRole::kUnitButton:
      return fonts_.unitButtons;
    case FontRole::kBox:
      return fonts_.boxes;
    case FontRole::kHeading:
      return fonts_.headings;
    case FontRole::kWindow:
      break;
  }
  return fonts_.window;
}

void PanelWindow::BuildControls() {
  const BaseUnits bu = BaseUnitsOf(fonts_.window);
  for (const PanelControlSpec& row : PanelControls()) {
    const int id = row.id;
    QWidget* widget = NewControl(row);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) WireButton(button, row.kind, id);
    widget->setObjectName(QString::number(id));
    widget->setFont(FontFor(row.font));
    widget->setGeometry(DuRect(bu, row.x, row.y, row.w, row.h));
    widget->setEnabled(!row.disabled);
    controls_[id] = widget;
  }
  SetChecked(kFeetOption, true);
}

// Whatever changes a control (the mouse, a key, an accessibility action) raises its
// command: a check box by its change, an option button by being checked or by a click
// on it while checked (which changes nothing and is told to the unit again, as a click
// on a Win32 option button is), a push button by its click. The logic's own SetChecked
// raises nothing.
void PanelWindow::WireButton(QAbstractButton* button, PanelControlKind kind, int id) {
  const auto raise = [this, id] {
    if (events_ != nullptr) events_->OnCommand(id, kClickedCode);
  };
  switch (kind) {
    case PanelControlKind::kCheckBox:
      connect(button, &QAbstractButton::toggled, this, raise);
      return;
    case PanelControlKind::kOptionButton: {
      connect(button, &QAbstractButton::toggled, this, [raise](bool checked) {
        if (checked) raise();
      });
      // A press on the option that is already checked changes nothing: its click is the
      // command.
      auto checkedAtPress = std::make_shared<bool>(false);
      connect(button, &QAbstractButton::pressed, this,
              [button, checkedAtPress] { *checkedAtPress = button->isChecked(); });
      connect(button, &QAbstractButton::clicked, this, [raise, checkedAtPress] {
        if (std::exchange(*checkedAtPress, false)) raise();
      });
      return;
    }
    default:
      connect(button, &QAbstractButton::clicked, this, raise);
      return;
  }
}

QWidget* PanelWindow::NewControl(const PanelControlSpec& row) {
  const QString text = QString::fromLatin1(row.text);
  switch (row.kind) {
    case PanelControlKind::kPushButton:
    case PanelControlKind::kOptionButton:
    case PanelControlKind::kCheckBox:
      return NewButton(row.kind, text, client_);
    case PanelControlKind::kLabel: {
      auto* label = new QLabel(text, client_);
      label->setAlignment(Qt::AlignTop |
                          (row.look == Look::kTextCentred ? Qt::AlignHCenter : Qt::AlignLeft));
      return label;
    }
    case PanelControlKind::kLine: {
      auto* line = new QFrame(client_);
      line->setAutoFillBackground(true);
      QPalette palette = line->palette();
      palette.setColor(QPalette::Window, Qt::black);
      line->setPalette(palette);
      return line;
    }
    case PanelControlKind::kTextBox:
      return NewTextBox(row.look, text, client_);
    case PanelControlKind::kTrackBar:
      return NewTrackBar(row);
    case PanelControlKind::kGraphic:
      graph_ = new CycleGraph(client_);
      return graph_;
    case PanelControlKind::kIcon: {
      auto* icon = new QLabel(client_);
      icon->setAlignment(Qt::AlignCenter);
      icon->setPixmap(ProgramIcon().pixmap(kIconPixels, kIconPixels));
      return icon;
    }
  }
  return new QWidget(client_);
}

QSlider* PanelWindow::NewTrackBar(const PanelControlSpec& row) {
  const int id = row.id;
  auto* track = new QSlider(Qt::Vertical, client_);
  // Minimum at the top; Up and Page Up move the thumb up, towards the minimum.
  track->setInvertedAppearance(true);
  track->setInvertedControls(true);
  track->setTickPosition(QSlider::TicksLeft);
  track->setFocusPolicy(Qt::ClickFocus);
  ConfigureTrack(track, row.min, row.max);
  // Every movement the operator makes is reported, also one that leaves the
  // position as it was (a key or a click beside the thumb at an end, the thumb
  // let go): the unit is told the position again each time. Positions the logic
  // sets raise no action. An action comes before the slider takes its new value,
  // so the position is read from the thumb.
  connect(track, &QSlider::actionTriggered, this, [this, id, track](int) {
    if (events_ != nullptr) events_->OnTrackMoved(id, track->sliderPosition());
  });
  connect(track, &QSlider::sliderReleased, this, [this, id, track] {
    if (events_ != nullptr) events_->OnTrackMoved(id, track->sliderPosition());
  });
  return track;
}

QWidget* PanelWindow::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

ChoosePortFn PanelWindow::PortDialog(std::function<void(int exitCode)> endProgram) const {
  return MakeChoosePort({client_, kPanelPortDialogOffset, QIcon(), std::move(endProgram)});
}

void PanelWindow::StartPollTimer(int periodMs) { pollTimer_.start(periodMs); }

void PanelWindow::StopPollTimer() { pollTimer_.stop(); }

void PanelWindow::SetText(int id, const std::string& text) {
  QWidget* w = Control(id);
  if (auto* box = qobject_cast<QLineEdit*>(w)) {
    box->setText(FromLatin1(text));
    box->setCursorPosition(0);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(FromLatin1(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(FromLatin1(text));
  }
}

std::string PanelWindow::GetText(int id) const {
  QWidget* w = Control(id);
  if (auto* box = qobject_cast<QLineEdit*>(w)) return ToLatin1(box->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return ToLatin1(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return ToLatin1(button->text());
  return {};
}

void PanelWindow::SetChecked(int id, bool checked) {
  if (QAction* action = MenuAction(id)) {
    action->setChecked(checked);
    return;
  }
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  if (button == nullptr) return;
  // A change the logic makes is no event.
  const QSignalBlocker quiet(button);
  // An exclusive option button cannot be cleared while exclusive.
  const bool exclusive = button->autoExclusive();
  if (!checked && exclusive) button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

bool PanelWindow::IsChecked(int id) const {
  if (QAction* action = MenuAction(id)) return action->isChecked();
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  return button != nullptr && button->isChecked();
}

void PanelWindow::Enable(int id, bool enabled) {
  if (QAction* action = MenuAction(id)) action->setEnabled(enabled);
  if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

bool PanelWindow::IsEnabled(int id) const {
  if (QAction* action = MenuAction(id)) return action->isEnabled();
  QWidget* w = Control(id);
  return w != nullptr && w->isEnabled();
}

void PanelWindow::SetTrackPos(int id, int pos) {
  if (auto* track = qobject_cast<QSlider*>(Control(id))) {
    const QSignalBlocker quiet(track);
    track->setValue(pos);
  }
}

int PanelWindow::TrackPos(int id) const {
  auto* track = qobject_cast<QSlider*>(Control(id));
  return track != nullptr ? track->value() : 0;
}

void PanelWindow::SetFocus(int id) {
  if (QWidget* w = Control(id)) w->setFocus(Qt::OtherFocusReason);
}

int PanelWindow::FocusedControl() const {
  // The window's focus child, kept while the window is inactive.
  for (QWidget* w = focusWidget(); w != nullptr && w != this; w = w->parentWidget()) {
    for (const auto& [id, control] : controls_) {
      if (control == w) return id;
    }
  }
  return 0;
}

void PanelWindow::SelectAllText(int id) {
  if (auto* box = qobject_cast<QLineEdit*>(Control(id))) box->selectAll();
}

void PanelWindow::GraphClear() { graph_->Clear(); }

void PanelWindow::GraphSetScale(double xLeft, double yTop, double xRight, double yBottom) {
  graph_->SetScale(xLeft, yTop, xRight, yBottom);
}

void PanelWindow::GraphPrint(double x, double y, const std::string& text) {
  graph_->Print(x, y, text);
}

void PanelWindow::GraphLine(double x1, double y1, double x2, double y2, Rgb colour) {
  graph_->Line(x1, y1, x2, y2, colour);
}

bool PanelWindow::SaveGraphPicture(const std::string& path, const std::string& caption) {
  const QImage& canvas = graph_->Canvas();
  if (canvas.isNull()) return false;
  // The graph, and under it one line that says what it shows, in the window's font.
  const QFontMetrics metrics(fonts_.window);
  constexpr int kMargin = 2;
  QImage picture(canvas.width(), canvas.height() + metrics.height() + 2 * kMargin,
                 QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    painter.drawImage(0, 0, canvas);
    painter.setFont(fonts_.window);
    painter.setPen(Qt::black);
    painter.drawText(kMargin, canvas.height() + kMargin + metrics.ascent(),
                     QString::fromStdString(caption));
  }
  return picture.save(QString::fromLocal8Bit(path.c_str()), "PNG");
}

void PanelWindow::SetStatusText(const std::string& text) {
  statusLabel_->setText(QString::fromStdString(text));
}

std::string PanelWindow::StatusText() const { return statusLabel_->text().toStdString(); }

void PanelWindow::ShowLink(const std::string& text) {
  linkLabel_->setText(QString::fromStdString(text));
}

std::string PanelWindow::LinkText() const { return linkLabel_->text().toStdString(); }

bool PanelWindow::AskOkCancel(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

void PanelWindow::SetStale(int id, bool stale) {
  QWidget* w = Control(id);
  if (w == nullptr || w->property("stale").toBool() == stale) return;
  w->setProperty("stale", stale);
  // Greyed as a disabled box's text is, while the box itself stays usable.
  QPalette palette = w->palette();
  const QPalette::ColorGroup from = stale ? QPalette::Disabled : QPalette::Active;
  const QColor text = QApplication::palette(w).color(from, QPalette::Text);
  palette.setColor(QPalette::Active, QPalette::Text, text);
  palette.setColor(QPalette::Inactive, QPalette::Text, text);
  w->setPalette(palette);
}

bool PanelWindow::IsStale(int id) const {
  QWidget* w = Control(id);
  return w != nullptr && w->property("stale").toBool();
}

void PanelWindow::EndWindow(int result) { done(result); }

void PanelWindow::PostToUi(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on a push button that has the focus presses it; anywhere else it is the
      // Enter command, which the focused box acts on.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else if (events_ != nullptr) {
        events_->OnCommand(kEnterCommand, kClickedCode);
      }
      event->accept();
      return;
    case Qt::Key_Escape:
      // Escape does not end this window; only Quit and the close box do.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void PanelWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && events_ != nullptr) {
    events_->OnActivate(isActiveWindow());
  }
  QDialog::changeEvent(event);
}

void PanelWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!placed_) {
    // Created centred on the screen, and in the foreground.
    placed_ = true;
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    raise();
    activateWindow();
  }
}

}  // namespace vorn::panel
