// Which environments have no display to reach: only the desktop platforms need one.
#include <gtest/gtest.h>

#include "display_check.h"

namespace {
TEST(MissingDisplay, SaidOnlyWhenADesktopPlatformHasNoDisplayToReach) {
  struct Case {
    DisplayEnvironment environment;
    bool missing;
  };
  // A display counts as missing only when neither display variable holds a value and the platform
  // is empty or names xcb, wayland, or both. offscreen needs no display, and a true last field
  // means no display is reported missing.
  const Case cases[] = {
      {{"", "", "", false}, true},
      {{"xcb", "", "", false}, true},
      {{"wayland", "", "", false}, true},
      {{"xcb;wayland", "", "", false}, true},
      {{"", "", ":0", false}, false},
      {{"", "wayland-0", "", false}, false},
      {{"offscreen", "", "", false}, false},
      {{"", "", "", true}, false},  // -platform: Qt's business
  };
  for (const Case& c : cases) {
    const std::string text = MissingDisplayText(c.environment);
    EXPECT_EQ(!text.empty(), c.missing) << "QT_QPA_PLATFORM=" << c.environment.qtQpaPlatform
                                         << " WAYLAND_DISPLAY=" << c.environment.waylandDisplay
                                         << " DISPLAY=" << c.environment.display;
    if (c.missing) {
      // A missing display is reported by text that begins with "no display found"; in every other
      // case the text is empty.
      EXPECT_EQ(text.rfind("no display found", 0), 0u) << text;
    }
  }
}
}  // namespace
