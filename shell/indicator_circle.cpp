#include "indicator_circle.h"

#include <QPainter>

IndicatorCircle::IndicatorCircle(QWidget* parent, const QPoint& position, const QString& hint)
    : QWidget(parent) {
  setGeometry(QRect(position, QSize(kSize, kSize)));
  setToolTip(hint);
}

void IndicatorCircle::SetFill(const QColor& fill) {
  if (fill == fill_) return;
  fill_ = fill;
  update();
}

void IndicatorCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);  // no blended rim against the white key
  painter.setPen(Qt::black);
  painter.setBrush(fill_);
  const int side = std::min(width(), height());
  painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side - 1, side - 1));
}
