// On Linux the focus is set, on X11, with the server's current time; under Wayland Qt's
// activation is all.
#include <xcb/xcb.h>

#include <QGuiApplication>

#include "focus_window.h"

void FocusWindowNow(QWidget& window) {
  window.activateWindow();
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || !window.isVisible()) return;
  xcb_connection_t* connection = x11->connection();
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME);
  xcb_flush(connection);
}

void AllowToComeForward(long long) {}
