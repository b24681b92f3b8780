#include "panel/qt/cycle_graph.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace vorn::panel {

namespace {

const QColor kBackground = Qt::white;
// Beyond this a coordinate only means "off the surface"; keeps the painter's arithmetic
// finite when a value (a period of 0 gives an infinite frequency) runs away.
constexpr double kFarPixels = 1e5;

double Map(double v, double from, double to, int pixels) {
  if (to == from || !std::isfinite(v)) return 0;
  return std::clamp((v - from) * pixels / (to - from), -kFarPixels, kFarPixels);
}

}  // namespace

CycleGraph::CycleGraph(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
}

void CycleGraph::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  FitCanvas();
}

// The surface follows the inside of the frame; a hidden widget gets no resize event until
// it is shown, and the logic may draw before that.
void CycleGraph::FitCanvas() {
  const QSize size = contentsRect().size();
  if (canvas_.size() == size || size.isEmpty()) return;
  QImage fresh(size, QImage::Format_RGB32);
  fresh.fill(kBackground);
  if (!canvas_.isNull()) {
    QPainter p(&fresh);
    p.drawImage(0, 0, canvas_);
  }
  canvas_ = fresh;
}

void CycleGraph::Clear() {
  FitCanvas();
  canvas_.fill(kBackground);
  update();
}

void CycleGraph::SetScale(double xLeft, double yTop, double xRight, double yBottom) {
  xLeft_ = xLeft;
  yTop_ = yTop;
  xRight_ = xRight;
  yBottom_ = yBottom;
}

QPointF CycleGraph::ToPixels(double x, double y) const {
  return {Map(x, xLeft_, xRight_, canvas_.width()), Map(y, yTop_, yBottom_, canvas_.height())};
}

void CycleGraph::Print(double x, double y, const std::string& text) {
  FitCanvas();
  QPainter p(&canvas_);
  p.setFont(font());
  p.setPen(Qt::black);
  const QPointF at = ToPixels(x, y);
  p.drawText(at + QPointF(0, p.fontMetrics().ascent()), QString::fromLatin1(text));
  update();
}

void CycleGraph::Line(double x1, double y1, double x2, double y2, Rgb colour) {
  FitCanvas();
  QPainter p(&canvas_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(colour.r, colour.g, colour.b), 0));
  p.drawLine(QLineF(ToPixels(x1, y1), ToPixels(x2, y2)));
  update();
}

void CycleGraph::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.drawImage(contentsRect().topLeft(), canvas_);
}

}  // namespace vorn::panel
