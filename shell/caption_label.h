#pragma once
// A caption of the schematic. At a device pixel ratio above 1 it is drawn at one pixel per window
// pixel and enlarged without smoothing: the window's shape is made of whole window pixels, and
// finer glyphs would leave white inside it, a halo around every caption on a dark desktop.
#include <QLabel>

class CaptionLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
