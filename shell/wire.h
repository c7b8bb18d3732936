#pragma once
// A wire of the schematic: a one-pixel mid-grey line filling its box. Presses on it do nothing.
#include <QWidget>

inline const QColor kWireColour(128, 128, 128);

class Wire : public QWidget {
 public:
  Wire(QWidget* parent, const QRect& geometry);

 protected:
  void paintEvent(QPaintEvent*) override;
};
