#pragma once
// The window's font: Tahoma 8 pt (11 pixels), unantialiased so letters leave no grey fringe on
// the white see-through colour.
#include <QFont>

// Registers a Tahoma file the system does not offer by itself (schematic_font_files.h) with the
// application. Returns the family to use: Tahoma when found, else the closest font the system
// offers.
QString RegisterSchematicFontFamily();

QFont SchematicFont();
