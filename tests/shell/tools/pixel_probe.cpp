// Prints the colour of screenshot pixels for the window test script:
//   pixel_probe SHOT.png X Y [X Y ...]   ->   one "r,g,b" line per point
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: %s IMAGE X Y [X Y ...]\n", argv[0]);
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    const int x = std::atoi(argv[i]), y = std::atoi(argv[i + 1]);
    if (!image.valid(x, y)) {
      std::printf("outside\n");
      continue;
    }
    const QRgb pixel = image.pixel(x, y);
    std::printf("%d,%d,%d\n", qRed(pixel), qGreen(pixel), qBlue(pixel));
  }
  return 0;
}
