// The timeline window in-process on a journal fed by hand on a stepping clock: its counters, its
// picture of the lines, the scale the wheel changes, and its export read back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <fstream>

#include "journal/journal_csv.h"
#include "timeline_view.h"
#include "timeline_window.h"

namespace {

class StepClock : public JournalClock {
 public:
  std::int64_t us = 100'000'000;
  std::int64_t MonotonicUs() override { return us; }
  std::int64_t WallUs() override { return 1'765'000'000'000'000 + us; }
};

class TimelineWindowTest : public ::testing::Test {
 protected:
  TimelineWindowTest() : journal_(JournalOptions{}, clock_) {}

  void At(std::int64_t ms) { clock_.us = 100'000'000 + ms * 1000; }
  // One cycle: press at 1 s, released at 2.1 s, DCD at 4 s, a car in the beam 4.5 to 6 s, closing
  // press at 8 s, released at 9.1 s; then 1 s more.
  void OneCycle() {
    At(0), journal_.OutputChanged(ModemLine::Rts, true);
    At(100), journal_.InputChanged(ModemLine::Dsr, true);
    At(1000), journal_.RemoteButton(true, Actor::Operator);
    At(2100), journal_.RemoteButton(false, Actor::Automation);
    At(4000), journal_.InputChanged(ModemLine::Dcd, true);
    At(4500), journal_.InputChanged(ModemLine::Dsr, false);
    At(6000), journal_.InputChanged(ModemLine::Dsr, true);
    At(8000), journal_.RemoteButton(true, Actor::Automation);
    At(8100), journal_.InputChanged(ModemLine::Dcd, false);
    At(9100), journal_.RemoteButton(false, Actor::Automation);
    At(10000);
  }

  StepClock clock_;
  Journal journal_;
};

TEST_F(TimelineWindowTest, CountersAndTracesShowTheCycle) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.Counters()->text(),
            "Циклов: 1    завершено: 1    машин проехало: 1\n"
            "Луч прерван: мин 1,50 / медиана 1,50 / макс 1,50 с    нажатие → DCD: мин 3,00 / медиана 3,00 / макс 3,00 с");

  TimelineView* view = window.View();
  ASSERT_TRUE(view->Following());
  EXPECT_EQ(view->VisibleToUs(), clock_.us);
  const QImage image = view->grab().toImage();
  auto colourAt = [&](std::int64_t ms, ModemLine line) {
    return QColor(image.pixel(view->XOf(100'000'000 + ms * 1000), view->RowMiddle(line)));
  };
  struct Probe {
    std::int64_t ms;
    ModemLine line;
    QColor want;
  };
  const QColor lime(0, 255, 0), yellow(255, 255, 0), black(0, 0, 0);
  for (const Probe& p : std::vector<Probe>{{900, ModemLine::Dtr, black},  {1100, ModemLine::Dtr, lime},
                                            {2000, ModemLine::Dtr, lime},  {2200, ModemLine::Dtr, black},
                                            {4400, ModemLine::Dsr, yellow}, {4600, ModemLine::Dsr, black},
                                            {5900, ModemLine::Dsr, black},  {6100, ModemLine::Dsr, yellow},
                                            {5000, ModemLine::Dcd, yellow}, {5000, ModemLine::Rts, lime},
                                            {5300, ModemLine::Cts, black},  {8050, ModemLine::Dtr, lime}})
    EXPECT_EQ(colourAt(p.ms, p.line), p.want) << ModemLineName(p.line) << " at " << p.ms << " ms";
}

TEST_F(TimelineWindowTest, TheWheelZoomsAboutThePointerAndDraggingStopsFollowing) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  TimelineView* view = window.View();
  const double before = view->UsPerPixel();
  const QPointF at(view->width() / 2.0, 50);
  QWheelEvent notch(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &notch);
  EXPECT_DOUBLE_EQ(view->UsPerPixel(), before / TimelineView::kZoomStep);
  EXPECT_TRUE(view->Following());  // zoomed about the present at the right edge

  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 50));
  QTest::mouseMove(view, QPoint(500, 50));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 50));
  EXPECT_FALSE(view->Following());
  const std::int64_t anchor = view->TimeAt(300);
  QWheelEvent out(QPointF(300, 50), view->mapToGlobal(QPointF(300, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &out);
  EXPECT_NEAR(view->UsPerPixel(), before * TimelineView::kZoomStep, 1e-6);
  EXPECT_NEAR(static_cast<double>(view->TimeAt(300)), static_cast<double>(anchor), view->UsPerPixel());
}

TEST_F(TimelineWindowTest, ExportsTheWholeJournalAndTheVisibleRange) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  QTemporaryDir dir;
  const QString csv = dir.filePath("whole.csv"), vcd = dir.filePath("visible.vcd");
  ASSERT_TRUE(window.Export(csv, ExportFormat::Csv, ExportRange::Whole));
  std::ifstream in(csv.toStdString());
  EXPECT_EQ(ReadJournalCsv(in), journal_.History());

  ASSERT_TRUE(window.Export(vcd, ExportFormat::Vcd, ExportRange::Visible));
  std::ifstream dump(vcd.toStdString());
  const std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("$timescale 1 ms $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 ! DTR $end"), std::string::npos);
  // The visible range ends now; its length in the dump is the view's width at its scale.
  const long span = (window.View()->VisibleToUs() - window.View()->VisibleFromUs()) / 1000;
  EXPECT_NE(text.rfind("\n#" + std::to_string(span) + "\n"), std::string::npos) << span;

  EXPECT_FALSE(window.Export(dir.filePath("missing/x.csv"), ExportFormat::Csv, ExportRange::Whole));
}

}  // namespace
