#pragma once
// What the frameless, see-through window does differently on native Wayland.
//
// Dragging. How a left-button drag moves the window. On plain X11 the window moves itself after
// the pointer. A native Wayland client cannot place its own window: it asks the compositor for an
// interactive move (QWindow::startSystemMove) once the drag begins, and the compositor follows the
// pointer until the button is released. An XWayland window cannot place itself either once it is
// mapped (the compositor's X window manager keeps it where it is), so it asks the same way, through
// the window manager's move request (_NET_WM_MOVERESIZE). Where no window manager takes that
// request (X11 without one), Qt reports a refusal and the window moves itself.
#include <QString>
#include <functional>

enum class DragMethod { MoveItself, AskCompositor };

// AskCompositor for Qt's Wayland platforms ("wayland", "wayland-egl", ...) and for X11 ("xcb")
// inside a Wayland session (XWayland); MoveItself otherwise.
DragMethod DragMethodFor(const QString& platformName, bool waylandSession);
// The same for this process's session (InWaylandSession below).
DragMethod DragMethodFor(const QString& platformName);

// Asks the compositor to move the window; false when it refuses (the window then moves itself).
using StartSystemMove = std::function<bool()>;

// See-through. The window's shape (QWidget::setMask from its non-white pixels) makes white
// neither drawn nor clickable on X11 through the X shape extension, with or without a
// compositor. A Wayland compositor takes the shape as the input region only, natively and for
// XWayland windows alike (XWayland hands it the whole rectangle): there the window also draws
// with an alpha channel and leaves white transparent, while the shape keeps it click-through.
// True for Qt's Wayland platforms and for X11 inside a Wayland session.
bool SeeThroughNeedsAlpha(const QString& platformName, bool waylandSession);

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland.
bool InWaylandSession();
