/*
 * Shows one picture in a widget and reads bitmap files for it. SetPicture keeps the picture as
 * given and also builds a copy in which the bottom-left pixel's colour is transparent; paintEvent
 * draws only that copy, centred and shrunk to fit the box. The first box built registers an
 * accessibility factory, so assistive technology reads a box's tooltip as its name. LoadBitmapFile
 * reads the whole file through OpenForReading, decodes it as BMP and throws FileError when either
 * step fails.
 */
#include "picture_box.h"

#include <QDir>
#include <QPainter>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/errors.h"
#include "open_for_reading.h"

#include <QAccessibleWidget>

namespace {
// To assistive technology a picture is a graphic named by its hint, described by what it shows
// now (the window sets that as it loads a picture).
class PictureBoxAccessible : public QAccessibleWidget {
 public:
  explicit PictureBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::Graphic) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->toolTip();
    return QAccessibleWidget::text(t);
  }
};

// Returning null for any other object leaves that object to Qt's other factories.
QAccessibleInterface* PictureAccessibleFactory(const QString&, QObject* object) {
  if (auto* box = dynamic_cast<PictureBox*>(object)) return new PictureBoxAccessible(box);
  return nullptr;
}
}  // namespace

QImage WithBottomLeftColourTransparent(const QImage& picture) {
  if (picture.isNull()) return picture;
  QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
  // Alpha is forced to opaque in the key and in each pixel, so pixels that differ only in alpha
  // still count as the key colour.
  const QRgb key = keyed.pixel(0, keyed.height() - 1) | 0xFF000000u;
  for (int y = 0; y < keyed.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
  }
  return keyed;
}

QRect PictureTarget(const QSize& size, const QRect& box) {
  QSize target = size;
  // A picture that fits keeps its size. A 200 x 100 picture in a 100 x 100 box becomes 100 x 50 at
  // top offset (100 - 50) / 2 = 25. In a box 101 wide, a 100-wide picture sits at offset 0,
  // leaving the spare pixel on the right.
  if (size.width() > box.width() || size.height() > box.height())
    target = size.scaled(box.size(), Qt::KeepAspectRatio);
  // Centred on whole pixels: the spare width and height split in half, the odd pixel on the far side.
  return QRect(QPoint(box.left() + (box.width() - target.width()) / 2,
                      box.top() + (box.height() - target.height()) / 2),
               target);
}

PictureBox::PictureBox(QWidget* parent, const QRect& geometry, bool autoSize)
    : QWidget(parent), autoSize_(autoSize) {
  // The static initialiser runs on the first construction only, so the factory is installed once
  // per process.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PictureAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setGeometry(geometry);
}

void PictureBox::SetPicture(const QImage& picture) {
  picture_ = picture;
  // A null picture gives a null keyed copy, so nothing is drawn; an auto-sized box then keeps its
  // size.
  keyed_ = WithBottomLeftColourTransparent(picture);
  if (autoSize_ && !picture.isNull()) resize(picture.size());
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (keyed_.isNull()) return;
  QPainter painter(this);
  // No smoothing: scaled edges keep whole pixels, so no blended fringe meets the white key.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(PictureTarget(keyed_.size(), rect()), keyed_);
}

QImage LoadBitmapFile(const std::string& relativePath) {
  // An absolute path passes through unchanged; a relative one is resolved against the current
  // directory.
  const QString fullPath = QDir::current().absoluteFilePath(QString::fromStdString(relativePath));
  const QString nativePath = QDir::toNativeSeparators(fullPath);
  const std::string pathText = nativePath.toStdString();
  // The deleter closes the file on every exit, including each throw below.
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenForReading(nativePath), &std::fclose);
  if (!file) throw FileError(CannotOpenFileText(pathText, errno));
  std::string bytes;
  char buffer[65536];
  // fread returns 0 at the end of the file and on an error alike; ferror then tells the two apart.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, n);
  if (std::ferror(file.get())) throw FileError(CannotOpenFileText(pathText, errno));
  QImage image;
  // The format is forced to BMP, so a file in any other format fails whatever its name says.
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP"))
    throw FileError("Cannot open file \"" + pathText + "\". Bitmap image is not valid");
  return image;
}
