// Windows has one Qt platform, its own: there is no X11 or Wayland to choose between. (Under
// Wine, DISPLAY is Wine's business, not Qt's.)
#include "platform_choice.h"

void PreferXWaylandWhereAvailable(bool) {}
