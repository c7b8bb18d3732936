#pragma once
// Closing on the system's request (SIGTERM, SIGINT, SIGHUP: the session ending, Ctrl+C in a
// terminal) closes the window like any other close, so the settings are written back and the tray
// icon is removed. The first signal runs `close` on the
// event loop of `context`'s thread, and the process ends at the latest kStopLimitSeconds after it
// whatever the close waits for; a second signal ends it at once.
#include <QObject>
#include <functional>

inline constexpr unsigned kStopLimitSeconds = 2;

void CloseOnTerminationSignals(QObject* context, std::function<void()> close);
