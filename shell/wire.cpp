/*
 * Fills its whole rectangle with kWireColour; the geometry given sets its size.
 */
#include "wire.h"

#include <QPainter>

Wire::Wire(QWidget* parent, const QRect& geometry) : QWidget(parent) { setGeometry(geometry); }

void Wire::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kWireColour); }
