#pragma once
// Qt's own words (the buttons of message boxes and dialogs, the file dialog, Qt's texts for
// system errors) in the desktop's language, as the platform's own dialogs speak it: "Отмена" on a
// Russian desktop. The catalogue is Qt's qtbase_<language>.qm: Debian's in Qt's translations
// folder, the Windows package's in translations/ beside the executable.
#include <QLocale>
#include <QStringList>

class QTranslator;

// Where the catalogues are looked for, in order.
QStringList QtTranslationFolders();

// Installs Qt's catalogue for `locale` into the application; the translator lives as long as the
// application. Null when no folder has one (English stays, as Qt's own texts are written).
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale());
