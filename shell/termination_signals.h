#pragma once
// Closing on the system's request closes the window like any other close, so the settings are
// written back and the tray icon is removed. The build picks the file for the platform:
//   termination_signals.cpp (POSIX)  SIGTERM, SIGINT, SIGHUP: the session ending, Ctrl+C in a
//       terminal. The first signal runs `close` on the event loop of `context`'s thread, and the
//       process ends at the latest kStopLimitSeconds after it whatever the close waits for; a
//       second signal ends it at once.
//   termination_signals_windows.cpp  Ctrl+C, Ctrl+Break and the console closed (console control
//       events, when the program shares the console it was started from: starting_console.h), the
//       same way; and the session ending (logging off, shutting down), which Windows announces to
//       the windows and follows by ending the process soon after: `close` and then `finish` run
//       there and then, on the UI thread.
// `finish` is the program's shutdown after its window has closed, which main() also runs after the
// event loop (running it twice does nothing more).
#include <QObject>
#include <functional>

inline constexpr unsigned kStopLimitSeconds = 2;

void CloseOnTerminationSignals(QObject* context, std::function<void()> close, std::function<void()> finish);
