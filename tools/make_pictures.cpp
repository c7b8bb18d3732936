// Writes the program's ten picture files (24-bit BMP) into the folder given as the argument:
//   make_pictures <repository>/pic
// The drawings live in shell/picture_art.cpp, shared with the window's design-time pictures.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "picture_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);  // fonts and painting need the application object
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.exists() && !QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (const NamedPicture& picture : RuntimePictures()) {
    const QString path = folder.filePath(picture.fileName);
    // RGB888 is saved as a 24-bit bitmap.
    if (!picture.image.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
