#pragma once
// The cycle graph: a drawing surface that keeps what was drawn on it until
// it is cleared, with a user scale like a plotter's.

#include <QFrame>
#include <QImage>
#include <string>

#include "panel/panel_view.h"

namespace vorn::panel {

class CycleGraph : public QFrame {
 public:
  explicit CycleGraph(QWidget* parent);

  void Clear();
  // The left and right edges become xLeft and xRight, the top and bottom edges yTop and
  // yBottom.
  void SetScale(double xLeft, double yTop, double xRight, double yBottom);
  // Text with its top-left corner at (x, y), in the graph's font, black.
  void Print(double x, double y, const std::string& text);
  // A one-pixel line, not smoothed.
  void Line(double x1, double y1, double x2, double y2, Rgb colour);

  // What has been drawn, without the border.
  const QImage& Canvas() const { return canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitCanvas();
  QPointF ToPixels(double x, double y) const;

  QImage canvas_;
  double xLeft_ = 0, yTop_ = 0, xRight_ = 1, yBottom_ = 1;
};

}  // namespace vorn::panel
