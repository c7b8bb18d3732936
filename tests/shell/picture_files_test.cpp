// The committed picture files: what the generator draws, 24-bit bitmaps of the fixed sizes with a
// white bottom-left pixel.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "picture_art.h"

namespace {
// PICTURE_FOLDER is a string literal pasted in front of the name, so the files are read from that
// fixed folder rather than found through any lookup.
QString Committed(const QString& name) { return QStringLiteral(PICTURE_FOLDER "/") + name; }

TEST(PictureFiles, CommittedFilesMatchTheGenerator) {
  const std::vector<NamedPicture> pictures = RuntimePictures();
  // All ten generated pictures must exist as committed files.
  ASSERT_EQ(pictures.size(), 10u);
  for (const NamedPicture& picture : pictures) {
    SCOPED_TRACE(picture.fileName.toStdString());
    QFile file(Committed(picture.fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 54 bytes is the BMP file header (14) plus the info header (40); byte 28 is the
    // bits-per-pixel field of the info header.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);  // bits per pixel
    QImage loaded;
    ASSERT_TRUE(loaded.loadFromData(bytes, "BMP"));
    // Both images are converted to RGB32 so that only the pixels are compared, not the storage
    // format.
    EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32),
              picture.image.convertToFormat(QImage::Format_RGB32))
        << "run make_pictures to regenerate pic/";
  }
}

TEST(PictureFiles, SizesAndWhiteBottomLeft) {
  struct Case {
    const char* name;
    QSize size;
  };
  const Case cases[] = {
      {"Nice Signo 6_open.bmp", {150, 190}}, {"Nice Signo 6_close.bmp", {150, 190}},
      {"car_on.bmp", {126, 87}},             {"car_off.bmp", {126, 87}},
      {"optron1_on.bmp", {68, 51}},          {"optron1_off.bmp", {68, 51}},
      {"optron2_on.bmp", {68, 51}},          {"optron2_off.bmp", {68, 51}},
      {"pult_on.bmp", {30, 51}},             {"pult_off.bmp", {30, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image(Committed(c.name), "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    // The bottom-left pixel sits at (0, height - 1), since Qt counts rows from the top.
    EXPECT_EQ(QColor(image.pixel(0, c.size.height() - 1)), QColor(Qt::white));
  }
}

TEST(PictureFiles, StatesDifferAndOptocouplersAreMirrorImages) {
  const auto image = [](const char* name) { return QImage(Committed(name), "BMP").convertToFormat(QImage::Format_RGB32); };
  for (const char* base : {"Nice Signo 6_", "car_", "optron1_", "optron2_", "pult_"}) {
    const QString b = QString::fromUtf8(base);
    const bool barrier = b.startsWith("Nice");
    // The barrier pair is named open/close and the others on/off, so the suffix depends on the
    // "Nice" prefix.
    const QImage first = image(qPrintable(b + (barrier ? "open.bmp" : "on.bmp")));
    const QImage second = image(qPrintable(b + (barrier ? "close.bmp" : "off.bmp")));
    EXPECT_NE(first, second) << base;
  }
  // mirrored(true, false) flips left to right, so each optron1 picture must equal optron2 seen in
  // a mirror.
  EXPECT_EQ(image("optron1_on.bmp"), image("optron2_on.bmp").mirrored(true, false));
  EXPECT_EQ(image("optron1_off.bmp"), image("optron2_off.bmp").mirrored(true, false));
}
}  // namespace
