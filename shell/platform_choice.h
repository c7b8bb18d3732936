#pragma once
// On a Wayland desktop that also offers XWayland the program runs through XWayland: there the
// window places itself at the screen's centre, as on X11, a drag asks the window manager to move
// it (window_platform.h), and its see-through shape comes from the X shape extension that every
// XWayland server has.
// Native Wayland (QT_QPA_PLATFORM=wayland, or a desktop without XWayland) works as well, with the
// limits the README lists. An explicit QT_QPA_PLATFORM or -platform always wins.
#include <string>

struct PlatformEnvironment {
  std::string qtQpaPlatform;   // QT_QPA_PLATFORM
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
  bool platformArgument = false;  // -platform on the command line
};

// The QT_QPA_PLATFORM value to set, or "" to leave Qt's own choice alone.
std::string PreferredPlatformPlugins(const PlatformEnvironment& environment);

// Applies PreferredPlatformPlugins to this process's environment.
void PreferXWaylandWhereAvailable(bool platformArgument);
