#include "panel/qt/script_file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QShowEvent>
#include <QWindow>
#include <span>

namespace vorn::panel {

namespace {

// Qt's own file dialog, placed at its offset from the window and asking before a file is
// replaced or made: it starts in the current directory with the script filters and never
// changes the current directory (Qt's dialogs never do).
class ScriptFileDialog : public QFileDialog {
 public:
  ScriptFileDialog(QWidget* window, const char* title, int offsetPx, AcceptMode mode,
                   std::span<const FileFilter> filterList = kScriptFilters,
                   const char* extension = kScriptExtension)
      : QFileDialog(window), window_(window), offset_(offsetPx, offsetPx) {
    // Before any other property, or the desktop's dialog may take over some of them.
    setOption(QFileDialog::DontUseNativeDialog);
    setObjectName(QString::fromLatin1(title));
    setWindowTitle(QString::fromLatin1(title));
    setAcceptMode(mode);
    // The open dialog takes any name too; the File menu looks the name up itself.
    setFileMode(QFileDialog::AnyFile);
    setDirectory(QDir::currentPath());
    // The list shows the descriptions alone, as the filters' patterns are known.
    setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const FileFilter& filter : filterList) {
      filters << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(filter.description),
                                               QString::fromLatin1(filter.pattern));
    }
    setNameFilters(filters);
    selectNameFilter(filters.first());
    setDefaultSuffix(QString::fromLatin1(extension));
    Place();
  }

  // The chosen name as the file system spells it, "" when cancelled.
  std::string Run() {
    if (exec() != QDialog::Accepted) return {};
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return {};
    return QFile::encodeName(files.first()).toStdString();
  }

  // A new file is made without a question (the exports; a settings script asks).
  void SetAskBeforeCreating(bool ask) { askBeforeCreating_ = ask; }

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    // Again once shown, when the frame is known: the offset is that of the outer corners.
    Place();
    raise();
    activateWindow();
  }

  // A save goes only to a folder that exists, and a new file is made only when the
  // operator agrees. Replacing an existing file is asked by Qt's own dialog.
  void accept() override {
    if (acceptMode() == AcceptSave) {
      const QStringList files = selectedFiles();
      const QFileInfo info(files.isEmpty() ? QString() : files.first());
      if (!files.isEmpty() && !info.exists()) {
        const QString name = QDir::toNativeSeparators(info.absoluteFilePath());
        if (!info.absoluteDir().exists()) {
          QMessageBox::warning(this, windowTitle(),
                               QStringLiteral("%1\nThe folder does not exist.\n"
                                              "Check the name and try again.")
                                   .arg(name));
          return;
        }
        if (!askBeforeCreating_) {
          QFileDialog::accept();
          return;
        }
        const auto answer = QMessageBox::question(
            this, windowTitle(),
            QStringLiteral("%1 does not exist.\nDo you want to create it?").arg(name),
            // The technician asked to save: Enter saves.
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) return;
      }
    }
    QFileDialog::accept();
  }

 private:
  void Place() {
    if (window_ == nullptr) return;
    const QPoint corner = window_->frameGeometry().topLeft() + offset_;
    if (QWindow* handle = windowHandle(); handle != nullptr && isVisible()) {
      handle->setFramePosition(corner);
    } else {
      move(corner);
    }
  }

  QWidget* window_;
  QPoint offset_;
  bool askBeforeCreating_ = true;
};

}  // namespace

std::string ScriptFileDialogs::AskOpenFileName() {
  ScriptFileDialog dialog(window_, kOpenFileTitle, kOpenDialogOffsetPx, QFileDialog::AcceptOpen);
  return dialog.Run();
}

std::string ScriptFileDialogs::AskSaveFileName() {
  ScriptFileDialog dialog(window_, kSaveFileTitle, kSaveDialogOffsetPx, QFileDialog::AcceptSave);
  return dialog.Run();
}

std::string ScriptFileDialogs::AskSaveName(const SaveRequest& request) {
  const FileFilter filter{request.filterDescription, request.pattern};
  ScriptFileDialog dialog(window_, request.title, kSaveDialogOffsetPx, QFileDialog::AcceptSave,
                          std::span(&filter, 1), request.extension);
  // The record appends to a file that exists: no question about replacing it. A new
  // file is what an export is for: no question about making it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmReplace);
  dialog.SetAskBeforeCreating(false);
  dialog.selectFile(QFile::decodeName(request.suggestedName.c_str()));
  return dialog.Run();
}

}  // namespace vorn::panel
