#pragma once
// Started without a display (over ssh, from a service, in a console), Qt would end the program
// with an abort and advice to reinstall it. The program says plainly that no display was found,
// and ends with status 1.
#include <string>

struct DisplayEnvironment {
  std::string qtQpaPlatform;   // QT_QPA_PLATFORM
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
  bool platformArgument = false;  // -platform on the command line
};

// Why no display can be reached, in a line for standard error; empty when one may be. Only the
// desktop platforms need one: a platform chosen by name (offscreen, vnc, ...) is Qt's business.
std::string MissingDisplayText(const DisplayEnvironment& environment);

// This process's environment (on Windows there is always the desktop: empty).
std::string MissingDisplayHere(bool platformArgument);

// Until the application object has been made: Qt's end for want of a platform ("no Qt platform
// plugin could be initialized") becomes `programName`: the missing display's line and status 1.
void SayPlainlyWhenNoDisplayConnects(const std::string& programName);
void StopWatchingForNoDisplay();
