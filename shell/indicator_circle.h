#pragma once
// A line indicator: the largest circle in its box, a one-pixel black outline and a fill colour.
#include <QColor>
#include <QWidget>

class IndicatorCircle : public QWidget {
 public:
  IndicatorCircle(QWidget* parent, const QPoint& position, const QString& hint);

  void SetFill(const QColor& fill);
  QColor Fill() const { return fill_; }

  static constexpr int kSize = 15;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_ = Qt::black;
};
