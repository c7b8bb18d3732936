// Picture controls: loading files, centring, scaling, the bottom-left colour key, auto-size.
#include <QFile>
#include <cerrno>

#include "base/error_text.h"
#include "base/errors.h"
#include "main_window_fixture.h"
#include "picture_box.h"

namespace {
using WindowPictures = MainWindowFixture;

// A picture whose frame has the bottom-left colour (red) around a blue inside.
QImage FramedPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 0));
  for (int y = 4; y < height - 4; ++y)
    for (int x = 4; x < width - 4; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  return image;
}

void SaveBmp(const QImage& image, const QString& path) {
  ASSERT_TRUE(image.convertToFormat(QImage::Format_RGB888).save(path, "BMP"));
}

TEST(PictureTarget, CentresAndScalesDownOnly) {
  struct Case {
    QSize picture;
    QRect box;
    QRect expected;
  };
  const Case cases[] = {
      {{68, 51}, {0, 0, 82, 57}, {7, 3, 68, 51}},      // smaller: centred, not enlarged
      {{82, 57}, {0, 0, 82, 57}, {0, 0, 82, 57}},      // exact
      {{126, 87}, {0, 0, 82, 57}, {0, 0, 82, 57}},     // larger: scaled to fit, proportions kept
      {{164, 57}, {0, 0, 82, 57}, {0, 14, 82, 28}},    // too wide
      {{41, 114}, {0, 0, 82, 57}, {31, 0, 20, 57}},    // too high
  };
  for (const Case& c : cases) EXPECT_EQ(PictureTarget(c.picture, c.box), c.expected) << c.picture.width();
}

TEST(PictureKey, BottomLeftColourBecomesTransparentEverywhere) {
  QImage picture = FramedPicture(20, 10);
  picture.setPixel(10, 5, qRgb(255, 0, 0));  // the key colour inside the picture too
  const QImage keyed = WithBottomLeftColourTransparent(picture);
  EXPECT_EQ(qAlpha(keyed.pixel(0, 9)), 0);
  EXPECT_EQ(qAlpha(keyed.pixel(19, 0)), 0);
  EXPECT_EQ(qAlpha(keyed.pixel(10, 5)), 0);
  EXPECT_EQ(keyed.pixel(5, 5), qRgba(0, 0, 255, 255));
}

TEST_F(WindowPictures, PictureIsDrawnCentredScaledAndKeyed) {
  // 164 x 114 into the 82 x 57 car box at 346,166: scaled by half, frame transparent (white
  // shows), inside blue.
  SaveBmp(FramedPicture(164, 114), Folder() + "/pic/big.bmp");
  window_->LoadPicture(PictureControl::Cars, "pic/big.bmp");
  EXPECT_EQ(window_->carPicture->geometry(), QRect(346, 166, 82, 57));
  const QImage image = window_->RenderWindow();
  EXPECT_EQ(QColor(image.pixel(346 + 41, 166 + 28)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(image.pixel(346 + 3, 166 + 28)), QColor(0, 0, 255));   // frame 4 -> 2 pixels
  EXPECT_NE(QColor(image.pixel(346 + 1, 166 + 28)), QColor(255, 0, 0));   // keyed frame
  // A small picture sits in the middle of the optocoupler box.
  SaveBmp(FramedPicture(20, 20), Folder() + "/pic/small.bmp");
  window_->LoadPicture(PictureControl::BeamOptocoupler, "pic/small.bmp");
  const QImage after = window_->RenderWindow();
  EXPECT_EQ(QColor(after.pixel(61 + 31 + 10, 166 + 18 + 10)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(after.pixel(61 + 31 + 4 - 1, 166 + 18 + 10)), QColor(Qt::white));
}

TEST_F(WindowPictures, AutoSizedPicturesResizeWithTopLeftFixed) {
  struct Case {
    PictureControl control;
    QPoint topLeft;
  };
  SaveBmp(FramedPicture(100, 60), Folder() + "/pic/other.bmp");
  for (const Case& c : {Case{PictureControl::Barrier, {278, 32}}, Case{PictureControl::RemoteControl, {295, 15}}}) {
    window_->LoadPicture(c.control, "pic/other.bmp");
    EXPECT_EQ(window_->Picture(c.control)->geometry(), QRect(c.topLeft, QSize(100, 60)));
  }
  // The window shape follows: the old barrier's far right is now see-through.
  EXPECT_FALSE(window_->mask().contains(QPoint(278 + 140, 32 + 150)));
  EXPECT_TRUE(window_->mask().contains(QPoint(278 + 50, 32 + 30)));
}

// The start-up loads its pictures into the hidden window with the shape held: the window shows
// with the shape of what it shows, whether the hold ends first or the window shows first (the tray
// icon can show it during the start-up box).
TEST_F(WindowPictures, PicturesLoadedWhileTheShapeIsHeldShapeTheWindowBeforeItShows) {
  SaveBmp(FramedPicture(100, 60), Folder() + "/pic/other.bmp");
  window_->LoadPicture(PictureControl::Barrier, "pic/other.bmp");
  const QRegion small = window_->mask();
  ASSERT_FALSE(small.contains(QPoint(278 + 140, 32 + 150)));
  for (const bool showFirst : {false, true}) {
    SCOPED_TRACE(showFirst ? "shown while held" : "hold ended");
    window_->LoadPicture(PictureControl::Barrier, "pic/other.bmp");
    window_->HoldWindowShape(true);
    window_->LoadPicture(PictureControl::Barrier, "pic/Nice Signo 6_open.bmp");
    EXPECT_EQ(window_->mask(), small) << "not drawn again while held";
    if (showFirst) {
      window_->show();
      EXPECT_TRUE(window_->mask().contains(QPoint(278 + 140, 32 + 150))) << "taken in as it shows";
    }
    window_->HoldWindowShape(false);
    EXPECT_TRUE(window_->mask().contains(QPoint(278 + 140, 32 + 150)));
    window_->hide();
  }
  // Shown, the shape follows each picture at once, held or not.
  window_->show();
  window_->HoldWindowShape(true);
  window_->LoadPicture(PictureControl::Barrier, "pic/other.bmp");
  EXPECT_EQ(window_->mask(), small);
  window_->HoldWindowShape(false);
}

TEST_F(WindowPictures, RuntimeFilesLoadIntoTheirControls) {
  window_->LoadPicture(PictureControl::Barrier, "pic/Nice Signo 6_open.bmp");
  EXPECT_EQ(window_->barrierPicture->geometry(), QRect(278, 32, 150, 190));
  EXPECT_EQ(window_->barrierPicture->Picture().convertToFormat(QImage::Format_RGB32),
            DrawBarrier(true).convertToFormat(QImage::Format_RGB32));
}

TEST_F(WindowPictures, FailedLoadRaisesTheFileErrorAndKeepsThePicture) {
  QFile garbage(Folder() + "/pic/garbage.bmp");
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("not a bitmap");
  garbage.close();
  const std::string fullMissing = (Folder() + "/pic/missing.bmp").toStdString();
  struct Case {
    const char* file;
    std::string expectedText;
  };
  const Case cases[] = {
      {"pic/missing.bmp", CannotOpenFileText(fullMissing, ENOENT)},
      {"pic/garbage.bmp", "Cannot open file \"" + (Folder() + "/pic/garbage.bmp").toStdString() +
                              "\". Bitmap image is not valid"},
  };
  for (const Case& c : cases) {
    const QImage before = window_->barrierPicture->Picture();
    const QRegion shapeBefore = window_->mask();
    try {
      window_->LoadPicture(PictureControl::Barrier, c.file);
      ADD_FAILURE() << "no error for " << c.file;
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), c.expectedText);
    }
    EXPECT_EQ(window_->barrierPicture->Picture(), before);
    EXPECT_EQ(window_->mask(), shapeBefore);
  }
}

TEST_F(WindowPictures, DesignTimePicturesHaveTheirSizes) {
  struct Case {
    const PictureBox* box;
    QSize size;
  };
  const MainWindow& f = *window_;
  for (const Case& c : {Case{f.connectorPicture, {181, 76}}, Case{f.barrierPicture, {150, 190}}, Case{f.carPicture, {126, 87}},
                        Case{f.beamOptocouplerPicture, {68, 51}}, Case{f.remoteOptocouplerPicture, {68, 51}}, Case{f.remoteControlPicture, {30, 51}}}) {
    EXPECT_EQ(c.box->Picture().size(), c.size);
    EXPECT_EQ(QColor(c.box->Picture().pixel(0, c.size.height() - 1)), QColor(Qt::white));
  }
}
}  // namespace
