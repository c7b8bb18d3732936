#pragma once
// Balloons without a notification area: the desktop's own notification service, where one runs
// (on Linux the freedesktop notification service on the session bus; the file chosen by the build
// for the platform implements it). A desktop without a tray host (stock GNOME, many Wayland
// desktops) still shows notifications there.
#include <QString>
#include <functional>

// Starts watching, without waiting, whether the desktop's notification service and its tray host
// run (nothing on platforms without them). Once, when the tray icon is made: until the bus has
// answered, both count as absent and balloons show in the program's own window.
void WatchDesktopServices();

// Sends one notification with the information icon, replacing the one this program sent last (as
// a balloon replaces the one showing). False, with nothing sent, when no notification service
// is known to run. Never waits for the bus: a service that turns the notification down, or does
// not answer within a few seconds (a stalled bus), calls `onFailure` on the UI thread, so the
// caller can show it some other way: no message is lost silently.
bool SendDesktopNotification(const QString& title, const QString& text, int timeoutMs,
                             std::function<void()> onFailure);

// Takes down the notification this program sent last, if it is still showing.
void CloseDesktopNotification();
