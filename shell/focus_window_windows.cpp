// Where the window system takes Qt's activation as it is (Windows).
#include "focus_window.h"

void FocusWindowNow(QWidget& window) { window.activateWindow(); }
