// Where the window system takes Qt's activation as it is (Windows), once the program in front has
// allowed it.
#include <windows.h>

#include "focus_window.h"

void FocusWindowNow(QWidget& window) { window.activateWindow(); }

void AllowToComeForward(long long pid) {
  if (pid > 0) AllowSetForegroundWindow(static_cast<DWORD>(pid));
}
