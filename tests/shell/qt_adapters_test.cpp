// The Qt adapters the core runs on: the UI poster and the UI timer, and the window's font.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QFontInfo>
#include <QTest>
#include <QThread>
#include <thread>

#include "qt_ui_poster.h"
#include "qt_ui_timer.h"
#include "schematic_font.h"

namespace {
TEST(QtUiPoster, RunsPostedWorkOnTheUiThreadLaterNeverInline) {
  QObject context;
  QtUiPoster poster(&context);
  std::vector<QThread*> ranOn;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) poster.Post([&ranOn] { ranOn.push_back(QThread::currentThread()); });
  }).join();
  poster.Post([&ranOn] { ranOn.push_back(QThread::currentThread()); });
  EXPECT_TRUE(ranOn.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(ranOn.size(), 4u);
  for (QThread* thread : ranOn) EXPECT_EQ(thread, QThread::currentThread());
}

TEST(QtUiPoster, DropsWorkWhenTheContextIsGone) {
  auto context = std::make_unique<QObject>();
  QtUiPoster poster(context.get());
  bool ran = false;
  poster.Post([&ran] { ran = true; });
  context.reset();
  poster.Post([&ran] { ran = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(QtUiTimer, TicksAtItsIntervalUntilStoppedEvenFromItsOwnTick) {
  QtUiTimer timer;
  int ticks = 0;
  timer.Start(10, [&] {
    if (++ticks == 3) timer.Stop();
  });
  EXPECT_TRUE(timer.IsActive());
  EXPECT_EQ(timer.Interval(), 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.IsActive(); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(ticks, 3);
}

// What the automation's fake timer copies: a box opened inside a tick (a nested event loop) gets
// no further ticks of that timer until the tick returns, while work posted meanwhile still runs.
TEST(QtUiTimer, NeverTicksWhileItsOwnTickRunsANestedEventLoop) {
  QObject context;
  QtUiPoster poster(&context);
  QtUiTimer timer;
  int ticks = 0, ticksInsideFirst = 0, postedRan = 0;
  timer.Start(10, [&] {
    if (++ticks > 1) return;
    poster.Post([&] { ++postedRan; });
    QEventLoop nested;  // as QMessageBox::exec() runs one
    QTimer::singleShot(200, &nested, &QEventLoop::quit);
    nested.exec();
    ticksInsideFirst = ticks - 1;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
  timer.Stop();
  EXPECT_EQ(ticksInsideFirst, 0);
  EXPECT_EQ(postedRan, 1);
}

TEST(SchematicFont, TahomaElevenPixelsUnantialiased) {
  const QFont font = SchematicFont();
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias);
  if (!QFileInfo::exists("/usr/share/wine/fonts/tahoma.ttf")) GTEST_SKIP() << "fonts-wine not installed";
  EXPECT_EQ(QFontInfo(font).family(), "Tahoma");
}
}  // namespace
