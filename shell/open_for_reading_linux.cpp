/*
 * Opens a path for binary reading, encoded as the file system expects.
 */
#include <QFile>

#include "open_for_reading.h"

FILE* OpenForReading(const QString& path) { return std::fopen(QFile::encodeName(path).constData(), "rb"); }
