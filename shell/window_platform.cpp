#include "window_platform.h"

DragMethod DragMethodFor(const QString& platformName) {
  return platformName.startsWith(QStringLiteral("wayland")) ? DragMethod::AskCompositor
                                                             : DragMethod::MoveItself;
}

bool SeeThroughNeedsAlpha(const QString& platformName, bool waylandSession) {
  return platformName.startsWith(QStringLiteral("wayland")) || waylandSession;
}

bool InWaylandSession() {
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}
