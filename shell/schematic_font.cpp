#include "schematic_font.h"

#include <QFontDatabase>
#include <QStringList>

QString RegisterSchematicFontFamily() {
  static const QString family = [] {
    const QStringList candidates = {
        QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/wine/tahoma.ttf"),
    };
    for (const QString& file : candidates) {
      const int id = QFontDatabase::addApplicationFont(file);
      if (id < 0) continue;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) return families.first();
    }
    return QStringLiteral("Tahoma");  // fontconfig substitutes its closest match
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
