#include "journal_folder.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace {
constexpr int kNameLimit = 32;
constexpr int kHashDigits = 8;
}  // namespace

QString JournalFolderName(const QString& canonicalSettingsPath) {
  QString name = QFileInfo(canonicalSettingsPath).completeBaseName().left(kNameLimit);
  for (QChar& c : name) {
    // Letters and digits of any script (a Cyrillic name keeps its letters: the file systems take
    // them); anything that could separate, hide or quote becomes "_".
    const bool kept = c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-';
    if (!kept) c = u'_';
  }
  if (name.isEmpty() || name.startsWith(u'.')) name.prepend(u'_');  // never hidden, never "." or ".."
  const QByteArray digest =
      QCryptographicHash::hash(canonicalSettingsPath.toUtf8(), QCryptographicHash::Sha256).toHex();
  return name + u'-' + QString::fromLatin1(digest.left(kHashDigits));
}

std::string JournalFolderFor(const std::string& baseFolder, const QString& canonicalSettingsPath,
                             const QString& canonicalDefaultSettingsPath) {
  if (baseFolder.empty() || canonicalSettingsPath == canonicalDefaultSettingsPath) return baseFolder;
  return baseFolder + "/" + JournalFolderName(canonicalSettingsPath).toStdString();
}
