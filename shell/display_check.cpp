/*
 * Decides from the environment whether a desktop platform can reach a display, and turns Qt's
 * fatal "no platform plugin" message into one plain line and status 1.
 * SayPlainlyWhenNoDisplayConnects records the program's name and installs the handler, keeping the
 * one it replaced; StopWatchingForNoDisplay puts that one back, so the two are called in that
 * order around the application object's making.
 */
#include "display_check.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// An unset variable reads as empty, and is printed as "unset" rather than as nothing.
std::string ShownValue(const std::string& value) { return value.empty() ? "unset" : value; }

std::string& WatchedProgram() {
  static std::string name;
  return name;
}
QtMessageHandler previousHandler = nullptr;

void EndPlainlyOnNoPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
    std::fprintf(stderr, "%s: no display found: could not connect to a display (DISPLAY %s, WAYLAND_DISPLAY %s)\n",
                 WatchedProgram().c_str(), ShownValue(Env("DISPLAY")).c_str(),
                 ShownValue(Env("WAYLAND_DISPLAY")).c_str());
    std::fflush(stderr);
    // _Exit ends the process at once, without atexit handlers and before Qt's own abort for the
    // fatal message.
    std::_Exit(1);
  }
  // Every other message, other fatal ones included, goes on to the handler installed before, when
  // there was one.
  if (previousHandler != nullptr) previousHandler(type, context, message);
}
}  // namespace

std::string MissingDisplayText(const DisplayEnvironment& environment) {
  if (environment.platformArgument) return {};
  const std::string& platform = environment.qtQpaPlatform;
  // rfind at position 0 is a prefix test: empty, "xcb" and "wayland-egl" count as desktop
  // platforms, "offscreen" does not.
  const bool desktopPlatform = platform.empty() || platform.rfind("xcb", 0) == 0 || platform.rfind("wayland", 0) == 0;
  if (!desktopPlatform) return {};
  if (!environment.display.empty() || !environment.waylandDisplay.empty()) return {};
  return "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set; start the program in a desktop "
         "session (X11 or Wayland)";
}

std::string MissingDisplayHere(bool platformArgument) {
#ifdef Q_OS_WIN
  (void)platformArgument;
  return {};
#else
  return MissingDisplayText({Env("QT_QPA_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("DISPLAY"), platformArgument});
#endif
}

void SayPlainlyWhenNoDisplayConnects(const std::string& programName) {
  WatchedProgram() = programName;
  previousHandler = qInstallMessageHandler(EndPlainlyOnNoPlatform);
}

void StopWatchingForNoDisplay() { qInstallMessageHandler(previousHandler); }
