#pragma once
// Tells when the desktop's tray host may have come or gone, from the desktop's own events, so
// that an idle program never wakes to ask:
// - X11: the owner of the tray selection _NET_SYSTEM_TRAY_S<screen> changes (XFixes);
// - a StatusNotifier host on the session bus: the watcher service comes or goes, or a host
//   registers or unregisters with it (D-Bus signals, never a blocking call);
// - Windows: the taskbar's "TaskbarCreated" message (Explorer started again).
// `onChange` runs on the UI thread; it asks whoever knows what holds now. The watch lives as long
// as `owner`.
#include <QObject>
#include <functional>

void WatchTrayHost(QObject* owner, std::function<void()> onChange);
