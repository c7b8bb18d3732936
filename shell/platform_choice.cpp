#include "platform_choice.h"

#include <cstdlib>

namespace {
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}
}  // namespace

std::string PreferredPlatformPlugins(const PlatformEnvironment& environment) {
  if (!environment.qtQpaPlatform.empty() || environment.platformArgument) return {};
  if (environment.waylandDisplay.empty() || environment.display.empty()) return {};
  // XWayland first; should its server fail to start, Qt falls back to native Wayland.
  return "xcb;wayland";
}

void PreferXWaylandWhereAvailable(bool platformArgument) {
  const std::string plugins = PreferredPlatformPlugins(
      {Env("QT_QPA_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("DISPLAY"), platformArgument});
  if (!plugins.empty()) ::setenv("QT_QPA_PLATFORM", plugins.c_str(), 1);
}
