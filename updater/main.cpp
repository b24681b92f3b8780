// flash: the VORN-7Q firmware updater. Takes no arguments.
#include <QApplication>

#include "serial/dialog_units.h"
#include "updater/flash_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vorn::SetUpDialogLook();

  vorn::updater::FlashWindow window;
  if (!window.Initialise()) return 0;
  window.show();
  const int code = app.exec();
  // Closed through the title bar: give the unit's last bytes a second, then release the
  // port. Quit and the ends of the update release it as the program ends.
  if (!window.Ended()) window.Port().DrainAndClose();
  return code;
}
