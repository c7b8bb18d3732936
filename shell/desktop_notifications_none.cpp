// Platforms whose notification area always shows balloons: no separate notification service.
#include "desktop_notifications.h"

void WatchDesktopServices() {}

bool SendDesktopNotification(const QString&, const QString&, int, std::function<void()>) { return false; }

void CloseDesktopNotification() {}
