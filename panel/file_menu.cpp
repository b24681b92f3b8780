#include "panel/file_menu.h"

namespace vorn::panel {

void OpenFile(PanelEngine& engine, FileDialogs& dialogs) {
  // OpenScript refuses an empty name, a pattern, a folder and a name that is not there.
  engine.OpenScript(dialogs.AskOpenFileName());
}

void SaveFile(PanelEngine& engine, FileDialogs& dialogs) {
  engine.SaveScript(dialogs.AskSaveFileName());
}

}  // namespace vorn::panel
