#pragma once
// Balloons without a notification area: the desktop's own notification service, where one runs
// (on Linux the freedesktop notification service on the session bus; the file chosen by the build
// for the platform implements it). A desktop without a tray host (stock GNOME, many Wayland
// desktops) still shows notifications there.
#include <QString>
#include <functional>

// Sends one notification with the information icon, replacing the one this program sent last (as
// a balloon replaces the one showing). False, with nothing sent, when no notification service
// runs. A service that turns the notification down later calls `onFailure` on the UI thread, so
// the caller can show it some other way: no message is lost silently.
bool SendDesktopNotification(const QString& title, const QString& text, int timeoutMs,
                             std::function<void()> onFailure);

// Takes down the notification this program sent last, if it is still showing.
void CloseDesktopNotification();
