/*
 * Lists the directories where pictures are searched and picks the first directory that holds a
 * given file.
 */
#include "picture_lookup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "settings/settings_file.h"

QStringList PictureSearchDirectories() {
  QStringList directories{QDir::currentPath()};
  QString besideExecutable = QString::fromStdString(ExecutableDirectory());
  // The size check keeps a bare "/" as it is, so the root directory still joins paths correctly.
  if (besideExecutable.size() > 1 && besideExecutable.endsWith('/')) besideExecutable.chop(1);
  directories << besideExecutable;
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    directories << data + QStringLiteral("/barrier-emulator");
  // removeDuplicates keeps each first occurrence, so the search order stays the same.
  directories.removeDuplicates();
  return directories;
}

QString LocatePicture(const std::string& relativePath, const QStringList& directories) {
  const QString relative = QString::fromStdString(relativePath);
  for (const QString& directory : directories) {
    const QString candidate = directory + '/' + relative;
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  // With no directories at all, the relative path is returned unchanged.
  return directories.isEmpty() ? relative : directories.first() + '/' + relative;
}
