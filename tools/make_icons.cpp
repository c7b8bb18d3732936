// Writes the application icon, drawn by the program's own picture art (the open barrier), as
// PNG files of the given sizes and as SVG, or as one Windows icon file holding all the sizes:
//   make_icons OUTPUT_FOLDER NAME SIZE...   ->   NAME-SIZE.png ..., NAME.svg
//   make_icons --ico FILE SIZE...           ->   FILE (.ico)
// White, the window's see-through colour, becomes transparent. The SVG holds the drawing's
// pixels as rectangles, so it scales without blurring the pixel-exact art.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "picture_art.h"

namespace {
// The open barrier on a square transparent canvas.
QImage SquareIcon() {
  const QImage barrier = DrawBarrier(true).convertToFormat(QImage::Format_ARGB32);
  const int side = std::max(barrier.width(), barrier.height());
  QImage icon(side, side, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.drawImage((side - barrier.width()) / 2, (side - barrier.height()) / 2, barrier);
  painter.end();
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
    for (int x = 0; x < side; ++x)
      if (line[x] == qRgb(255, 255, 255)) line[x] = qRgba(0, 0, 0, 0);
  }
  return icon;
}

// Runs of one colour on each row, joined with the same run on the rows below.
QByteArray Svg(const QImage& icon) {
  struct Rect {
    int x, y, width, height;
    QRgb colour;
  };
  std::vector<Rect> done;
  std::map<std::tuple<int, int, QRgb>, Rect> open;  // (x, width, colour) -> growing rectangle
  for (int y = 0; y <= icon.height(); ++y) {
    std::map<std::tuple<int, int, QRgb>, Rect> next;
    for (int x = 0; y < icon.height() && x < icon.width();) {
      const QRgb colour = icon.pixel(x, y);
      int end = x + 1;
      while (end < icon.width() && icon.pixel(end, y) == colour) ++end;
      if (qAlpha(colour) != 0) {
        const auto key = std::make_tuple(x, end - x, colour);
        auto found = open.find(key);
        if (found != open.end()) {
          Rect grown = found->second;
          ++grown.height;
          next[key] = grown;
          open.erase(found);
        } else {
          next[key] = Rect{x, y, end - x, 1, colour};
        }
      }
      x = end;
    }
    for (const auto& entry : open) done.push_back(entry.second);
    open = std::move(next);
  }
  QByteArray svg = QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                       "viewBox=\"0 0 %1 %1\" shape-rendering=\"crispEdges\">\n")
                       .arg(icon.width())
                       .toUtf8();
  for (const Rect& r : done)
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
               .arg(r.x)
               .arg(r.y)
               .arg(r.width)
               .arg(r.height)
               .arg(QColor(r.colour).name())
               .toUtf8();
  svg += "</svg>\n";
  return svg;
}

void AppendLittleEndian(QByteArray& bytes, quint32 value, int size) {
  for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xff);
}

// A Windows icon file: a directory of images, each stored as PNG (Windows reads PNG entries of
// any size; 32-bit BMP entries would only make the file larger). A width or height of 256 is
// written as 0, as the format demands.
QByteArray Ico(const QImage& icon, const std::vector<int>& sizes) {
  std::vector<QByteArray> pngs;
  for (int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    pngs.push_back(png);
  }
  QByteArray ico;
  AppendLittleEndian(ico, 0, 2);  // reserved
  AppendLittleEndian(ico, 1, 2);  // an icon, not a cursor
  AppendLittleEndian(ico, quint32(sizes.size()), 2);
  quint32 offset = quint32(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    AppendLittleEndian(ico, quint32(sizes[i] % 256), 1);  // width
    AppendLittleEndian(ico, quint32(sizes[i] % 256), 1);  // height
    AppendLittleEndian(ico, 0, 1);                         // no palette
    AppendLittleEndian(ico, 0, 1);                         // reserved
    AppendLittleEndian(ico, 1, 2);                         // colour planes
    AppendLittleEndian(ico, 32, 2);                        // bits per pixel
    AppendLittleEndian(ico, quint32(pngs[i].size()), 4);
    AppendLittleEndian(ico, offset, 4);
    offset += quint32(pngs[i].size());
  }
  for (const QByteArray& png : pngs) ico += png;
  return ico;
}

int WriteIco(const QString& path, char** sizeArguments, int count) {
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const int size = std::atoi(sizeArguments[i]);
    if (size <= 0 || size > 256) {
      std::fprintf(stderr, "an icon size is 1 to 256, not %s\n", sizeArguments[i]);
      return 2;
    }
    sizes.push_back(size);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(Ico(SquareIcon(), sizes)) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER NAME SIZE...\n       %s --ico FILE SIZE...\n", argv[0],
                 argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);  // fonts and painting need the application object
  if (std::string(argv[1]) == "--ico") return WriteIco(QString::fromLocal8Bit(argv[2]), argv + 3, argc - 3);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const QImage icon = SquareIcon();
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size);
    if (size <= 0 || !icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  QFile svg(QStringLiteral("%1/%2.svg").arg(folder, name));
  if (!svg.open(QIODevice::WriteOnly) || svg.write(Svg(icon)) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}
