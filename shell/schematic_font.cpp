/*
 * Builds the window's font: the Tahoma family found once per process, at 11 pixels, without
 * antialiasing and fully hinted.
 */
#include "schematic_font.h"

#include <QFontDatabase>

#include "schematic_font_files.h"

QString RegisterSchematicFontFamily() {
  // The static's initialiser runs once, so later calls return the same family without registering
  // the files again.
  static const QString family = [] {
    for (const QString& file : TahomaFileCandidates()) {
      const int id = QFontDatabase::addApplicationFont(file);
      if (id < 0) continue;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) return families.first();
    }
    // The system's own (Windows), or fontconfig's closest match.
    return QStringLiteral("Tahoma");
  }();
  return family;
}

QFont SchematicFont() {
  QFont font(RegisterSchematicFontFamily());
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}
