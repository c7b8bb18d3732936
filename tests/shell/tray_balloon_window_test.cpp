// The balloon the program draws itself: where it goes, what it shows, when it goes away, and
// that showing it again and again reuses one window and keeps the heap where it was.
#include "tray_balloon_window.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

TEST(BalloonPosition, BesideTheIconInsideTheScreen) {
  const QRect screen(0, 0, 1024, 768);
  const QSize size(300, 100);
  struct Case {
    const char* name;
    QRect anchor;
    QPoint expected;
  };
  const Case cases[] = {
      {"icon at the bottom right: above it, right edges lined up", QRect(1000, 744, 24, 24), QPoint(724, 640)},
      {"icon at the top right: below it", QRect(1000, 0, 24, 24), QPoint(724, 28)},
      {"icon at the bottom left: kept inside the left edge", QRect(0, 744, 24, 24), QPoint(0, 640)},
      {"no icon rectangle: the screen's bottom-right corner", QRect(), QPoint(724, 668)},
  };
  for (const Case& c : cases) EXPECT_EQ(BalloonPosition(size, c.anchor, screen), c.expected) << c.name;
  // A balloon larger than the screen starts at its top-left corner.
  EXPECT_EQ(BalloonPosition(QSize(2000, 1000), QRect(1000, 744, 24, 24), screen), QPoint(0, 0));
  // On a second screen to the right, the balloon stays on that screen.
  EXPECT_EQ(BalloonPosition(size, QRect(1030, 744, 24, 24), QRect(1024, 0, 800, 768)), QPoint(1024, 640));
}

TEST(TrayBalloonWindow, ShowsTitleAndTextOnYellowAndGoesOnAClickOrAnEmptyText) {
  TrayBalloonWindow balloon;
  balloon.ShowMessage("Title", "<b>data</b>", QRect(1000, 744, 24, 24), 60000);
  ASSERT_TRUE(balloon.isVisible());
  EXPECT_EQ(balloon.Title(), "Title");
  EXPECT_EQ(balloon.Text(), "<b>data</b>");
  const QImage image = balloon.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));               // the border
  EXPECT_EQ(image.pixelColor(2, image.height() - 3), QColor(0xff, 0xff, 0xe1));  // the face
  QTest::mouseClick(&balloon, Qt::LeftButton);
  EXPECT_FALSE(balloon.isVisible());

  balloon.ShowMessage("Title", "again", QRect(), 60000);
  EXPECT_TRUE(balloon.isVisible());
  balloon.ShowMessage("Title", "", QRect(), 60000);
  EXPECT_FALSE(balloon.isVisible());
}

TEST(TrayBalloonWindow, GoesAfterItsTimeOut) {
  TrayBalloonWindow balloon;
  balloon.ShowMessage("Title", "text", QRect(), 50);
  EXPECT_TRUE(balloon.isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!balloon.isVisible(), 5000);
}

TEST(TrayBalloonWindow, LongTextsWrapWithinTheWidthEvenWithoutSpaces) {
  TrayBalloonWindow balloon;
  balloon.ShowMessage("Title", "short", QRect(), 60000);
  const QSize oneLine = balloon.size();
  balloon.ShowMessage("Title", QString(255, 'B'), QRect(), 60000);
  EXPECT_LE(balloon.width(), 500);
  EXPECT_GT(balloon.height(), oneLine.height());
  balloon.ShowMessage("Title", "line one\nline two\nline three", QRect(), 60000);
  EXPECT_GT(balloon.height(), oneLine.height());
}

TEST(TrayBalloonWindow, ThousandsOfBalloonsReuseOneWindowAndKeepTheHeapWhereItWas) {
  TrayBalloonWindow balloon;
  const auto show = [&](int i) {
    balloon.ShowMessage("Title", QString("received %1 ").arg(i).repeated(1 + i % 7), QRect(1000, 744, 24, 24), 60000);
    QApplication::processEvents();  // paints it
  };
  for (int i = 0; i < 200; ++i) show(i);  // every size and glyph cached once
  const int windows = QApplication::topLevelWidgets().size();
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 3000; ++i) show(i);
  const size_t after = mallinfo2().uordblks;
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  // Qt's own balloon kept about 500 bytes a message: 1.5 MB here.
  EXPECT_LT(after, before + 100 * 1024) << "heap grew by " << (after - before) << " bytes";
}

}  // namespace
