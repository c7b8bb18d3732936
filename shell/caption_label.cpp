/*
 * Paints a caption the usual way, or, when the painted device has a pixel ratio above 1, draws its
 * text into an image at one pixel per window pixel and stretches that image over the whole label.
 */
#include "caption_label.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

void CaptionLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The device really painted on: the backing store, or an image the window is rendered into.
  const QPaintDevice* target = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
  // With no paint engine, or at a ratio of 1 or below, QLabel paints as usual; painter.end() comes
  // first so that the device is free for QLabel's own painter.
  if (target == nullptr || target->devicePixelRatioF() <= 1.0) {
    painter.end();
    QLabel::paintEvent(event);
    return;
  }
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter onePixel(&image);
    onePixel.setFont(font());
    style()->drawItemText(&onePixel, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), text(),
                          foregroundRole());
  }
  // With smoothing off, each image pixel becomes a solid block, with no half-tinted edges.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect(), image);
}
