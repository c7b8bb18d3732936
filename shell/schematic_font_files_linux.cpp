/*
 * Two places a Wine Tahoma file is looked for, in this order.
 */
#include "schematic_font_files.h"

QStringList TahomaFileCandidates() {
  return {
      QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
      QStringLiteral("/usr/share/fonts/truetype/wine/tahoma.ttf"),
  };
}
