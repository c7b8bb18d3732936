#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) close the window like any
// other close request, so the settings are written back and the tray icon is removed.
class QWidget;

void CloseOnTerminationSignals(QWidget* window);
