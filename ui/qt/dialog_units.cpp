#include "ui/qt/dialog_units.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vorn {

namespace {

constexpr int kScreenDpi = 96;
constexpr int kPointsPerInch = 72;
constexpr int kWindowFontPoints = 8;

// Multiply and divide with rounding half away from zero, as MulDiv does.
int MulDiv(int value, int num, int den) {
  const long long p = static_cast<long long>(value) * num;
  return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// Fusion everywhere (the platform default would differ between a desktop and the
// offscreen platform), without icons on OK/Cancel.
class DialogStyle : public QProxyStyle {
 public:
  DialogStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    // Alt pressed and let go alone puts the menu bar into keyboard use, as on the
    // desktop these windows are laid out for.
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

}  // namespace

QString DialogFace() {
  static const QString face = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                                  ? QStringLiteral("MS Sans Serif")
                                  : QStringLiteral("DejaVu Sans Condensed");
  return face;
}

QFont DialogFont(int points, bool bold, bool italic) {
  QFont font(DialogFace());
  font.setPixelSize(MulDiv(points, kScreenDpi, kPointsPerInch));
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QFont WindowFont() { return DialogFont(kWindowFontPoints); }

BaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QPoint DuPoint(BaseUnits bu, int x, int y) { return {MulDiv(x, bu.x, 4), MulDiv(y, bu.y, 8)}; }

QRect DuRect(BaseUnits bu, int x, int y, int w, int h) {
  return QRect(DuPoint(bu, x, y), DuPoint(bu, x + w, y + h) - QPoint(1, 1));
}

QSize DuSize(BaseUnits bu, int w, int h) { return DuRect(bu, 0, 0, w, h).size(); }

void SetUpDialogLook() {
  QApplication::setStyle(new DialogStyle);  // the application owns its style
  QApplication::setFont(WindowFont());
}

}  // namespace vorn
