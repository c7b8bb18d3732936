// Lanes side by side: each program takes the lowest free place, and the places lie beside each
// other on the screen, never on top of each other.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include "lane_slot.h"

namespace {
const QSize kWindow(436, 232);

TEST(LanePosition, FirstAtTheCentreTheNextBesideItAllWholeAndApart) {
  const QRect screen(0, 0, 1920, 1080);
  EXPECT_EQ(LanePosition(0, kWindow, screen), QPoint((1920 - 436) / 2, (1080 - 232) / 2));
  EXPECT_EQ(LanePosition(-1, kWindow, screen), LanePosition(0, kWindow, screen));
  const QPoint second = LanePosition(1, kWindow, screen);
  EXPECT_EQ(second.y(), LanePosition(0, kWindow, screen).y()) << "beside, on the same row";
  EXPECT_GT(second.x(), LanePosition(0, kWindow, screen).x());
  // This screen holds three rows of three; a tenth lane shares the first's place.
  EXPECT_EQ(LanePosition(9, kWindow, screen), LanePosition(0, kWindow, screen));
  for (int i = 0; i < 9; ++i) {
    const QRect a(LanePosition(i, kWindow, screen), kWindow);
    EXPECT_TRUE(screen.contains(a)) << i;
    for (int j = 0; j < i; ++j) EXPECT_FALSE(a.intersects(QRect(LanePosition(j, kWindow, screen), kWindow))) << i << " " << j;
  }
}

TEST(LanePosition, AScreenWithRoomForOneOnlyKeepsEveryLaneOnIt) {
  for (const QRect& screen : {QRect(0, 0, 500, 300), QRect(100, 50, 400, 200)}) {
    for (int i = 0; i < 4; ++i) {
      const QPoint at = LanePosition(i, kWindow, screen);
      EXPECT_EQ(at, LanePosition(0, kWindow, screen)) << i;
    }
  }
}

TEST(LaneSlot, EachProgramTakesTheLowestFreePlace) {
  QTemporaryDir folder;
  auto first = std::make_unique<LaneSlot>(folder.path());
  auto second = std::make_unique<LaneSlot>(folder.path());
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(second->Index(), 1);
  first.reset();  // the first lane ended: its place is free again
  LaneSlot third(folder.path());
  EXPECT_EQ(third.Index(), 0);
}

TEST(LaneSlot, ALockLeftUnderThisProcessNumberIsTakenBack) {
  // A killed program's lock, naming the process number the next start was given (Wine does so):
  // Qt takes it for a running program, as the name matches too.
  QTemporaryDir folder;
  QFile left(QDir(folder.path()).filePath(QStringLiteral("barrier-emulator.lane-0.lock")));
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.write(QStringLiteral("%1\n%2\n%3\n")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName().toUpper())
                 .toUtf8());
  left.close();
  LaneSlot next(folder.path());
  EXPECT_EQ(next.Index(), 0);
  LaneSlot another(folder.path());  // this process's own lane is still held
  EXPECT_EQ(another.Index(), 1);
}

TEST(LaneSlot, NoPlaceWhereNoLockCanBeMade) {
  LaneSlot none(QStringLiteral("/nonexistent/folder"));
  EXPECT_EQ(none.Index(), -1);
}
}  // namespace
