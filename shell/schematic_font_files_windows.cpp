/*
 * No candidates, so RegisterSchematicFontFamily falls back to the family name Tahoma.
 */
#include "schematic_font_files.h"

QStringList TahomaFileCandidates() { return {}; }
