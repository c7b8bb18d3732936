#include "window_platform.h"

DragMethod DragMethodFor(const QString& platformName) {
  return platformName.startsWith(QStringLiteral("wayland")) ? DragMethod::AskCompositor
                                                             : DragMethod::MoveItself;
}

bool SeeThroughNeedsAlpha(const QString& platformName) {
  return platformName.startsWith(QStringLiteral("wayland"));
}
