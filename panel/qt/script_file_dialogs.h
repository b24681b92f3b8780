#pragma once
// The File menu's dialogs on Qt: Qt's own (not the desktop's) file dialogs, owned by the
// main window and placed relative to it.
//
//   ScriptFileDialogs dialogs(&window);
//   hooks.openFile = [&] { OpenFile(engine, dialogs); };
//
// Each dialog is a QFileDialog whose objectName is its title; tests find it through
// QApplication::activeModalWidget().

#include <QPointer>
#include <QWidget>
#include <string>

#include "panel/file_menu.h"
#include "panel/record_menu.h"

namespace vorn::panel {

class ScriptFileDialogs : public FileDialogs, public SaveDialogs {
 public:
  // `window` is the main window: the owner, and the corner the dialogs are placed from.
  explicit ScriptFileDialogs(QWidget* window) : window_(window) {}

  std::string AskOpenFileName() override;
  std::string AskSaveFileName() override;
  // The record's and the capture's save dialogs, at the Save File dialog's place.
  std::string AskSaveName(const SaveRequest& request) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace vorn::panel
