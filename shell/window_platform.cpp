/*
 * Decides from Qt's platform name and the session's environment how the window is dragged and
 * whether see-through needs alpha.
 */
#include "window_platform.h"

DragMethod DragMethodFor(const QString& platformName, bool waylandSession) {
  // For example, "xcb" with waylandSession true gives AskCompositor, and "xcb" with it false gives
  // MoveItself.
  const bool xwayland = platformName == QStringLiteral("xcb") && waylandSession;
  return platformName.startsWith(QStringLiteral("wayland")) || xwayland ? DragMethod::AskCompositor
                                                                        : DragMethod::MoveItself;
}

DragMethod DragMethodFor(const QString& platformName) { return DragMethodFor(platformName, InWaylandSession()); }

bool SeeThroughNeedsAlpha(const QString& platformName, bool waylandSession) {
  return platformName.startsWith(QStringLiteral("wayland")) || waylandSession;
}

bool InWaylandSession() {
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}
