#pragma once
// Dialog units and the dialog fonts shared by both programs' windows.
//
// Windows are laid out in dialog units of the 8-point window font: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its height.
// The face is "MS Sans Serif" where the machine has it, otherwise DejaVu Sans Condensed,
// whose 6 x 13 base units at 8 points are those of MS Sans Serif, so every window keeps
// the proportions it was drawn with.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace vorn {

// The one place the face is chosen.
QString DialogFace();
// A font of the dialog face. Sized in pixels at 96 dpi (8 points = 11 px, 10 points =
// 13 px) so the screen's dpi cannot move a control.
QFont DialogFont(int points, bool bold = false, bool italic = false);
// "MS Sans Serif", 8 points, regular: the font dialog units are measured in.
QFont WindowFont();

struct BaseUnits {
  int x;  // pixels per four horizontal units
  int y;  // pixels per eight vertical units
};
// As the dialog manager computes them: the average advance of "A".."Z" "a".."z" (their
// width / 26, rounded up and halved) and the font's height.
BaseUnits BaseUnitsOf(const QFont& font);
// Each corner converted and rounded on its own, as the dialog manager does, so adjacent
// controls meet exactly.
QPoint DuPoint(BaseUnits bu, int x, int y);
QRect DuRect(BaseUnits bu, int x, int y, int w, int h);
QSize DuSize(BaseUnits bu, int w, int h);

// Application-wide look for the windows, message boxes and file dialogs of either
// program: the window font and a style without icons on dialog buttons. Call once, after
// the QApplication exists and before any window is built.
void SetUpDialogLook();

}  // namespace vorn
