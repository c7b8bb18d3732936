// The timeline window in-process on a journal fed by hand on a stepping clock: its counters, its
// picture of the lines, the scale the wheel changes, and its export read back.
#include <gtest/gtest.h>

#include <malloc.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <fstream>
#include <memory>

#include "fake_journal_clock.h"
#include "journal/journal_csv.h"
#include <QFile>
#include <QTranslator>
#include "qt_translations.h"
#include "timeline_view.h"
#include "timeline_window.h"

namespace {

constexpr std::int64_t kJournalStartUs = 100'000'000;

class TimelineWindowTest : public ::testing::Test {
 protected:
  TimelineWindowTest() : journal_(JournalOptions{}, clock_) {}

  void At(std::int64_t ms) { clock_.monoUs = kJournalStartUs + ms * 1000; }
  // One cycle: press at 1 s, released at 2.1 s, DCD at 4 s, a car in the beam 4.5 to 6 s, closing
  // press at 8 s, released at 9.1 s; then 1 s more.
  void OneCycle() {
    At(0), journal_.OutputChanged(ModemLine::Rts, true);
    At(100), journal_.InputChanged(ModemLine::Dsr, true);
    CycleFrom(0);
    At(10000);
  }
  // The cycle's records, `ms` later than OneCycle's (RTS and DSR already on).
  void CycleFrom(std::int64_t ms) {
    At(ms + 1000), journal_.RemoteButton(true, Actor::Operator);
    At(ms + 2100), journal_.RemoteButton(false, Actor::Automation);
    At(ms + 4000), journal_.InputChanged(ModemLine::Dcd, true);
    At(ms + 4500), journal_.InputChanged(ModemLine::Dsr, false);
    At(ms + 6000), journal_.InputChanged(ModemLine::Dsr, true);
    At(ms + 8000), journal_.RemoteButton(true, Actor::Automation);
    At(ms + 8100), journal_.InputChanged(ModemLine::Dcd, false);
    At(ms + 9100), journal_.RemoteButton(false, Actor::Automation);
  }

  FakeJournalClock clock_{kJournalStartUs};
  Journal journal_;
};

TEST_F(TimelineWindowTest, CountersAndTracesShowTheCycle) {
  OneCycle();
  At(9100 + 10'000), journal_.Settle();  // the closing release's settle window has passed
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.Counters()->text(),
            "Циклов: 1    завершено: 1    машин проехало: 1\n"
            "Луч прерван: мин 1,50 / медиана 1,50 / макс 1,50 с    нажатие → DCD: мин 3,00 / медиана 3,00 / макс 3,00 с");

  TimelineView* view = window.View();
  ASSERT_TRUE(view->Following());
  EXPECT_EQ(view->VisibleToUs(), clock_.monoUs);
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

// A run longer than the view's default span: the window opens on all of it, and "fit" brings
// all of it back after a zoom and a drag.
TEST_F(TimelineWindowTest, OpensFittedToTheRunAndFitShowsItAgain) {
  OneCycle();
  At(600'000), journal_.OutputChanged(ModemLine::Rts, false);  // ten minutes on
  At(601'000);
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  TimelineView* view = window.View();
  const std::int64_t firstUs = 100'000'000;
  auto expectFitted = [&](const char* when) {
    EXPECT_TRUE(view->Following()) << when;
    EXPECT_EQ(view->VisibleToUs(), clock_.monoUs) << when;
    const int firstX = view->XOf(firstUs);
    EXPECT_GE(firstX, TimelineView::kLabelWidth) << when;
    EXPECT_LE(firstX, TimelineView::kLabelWidth + view->width() / 20) << when;  // the run fills the view
  };
  expectFitted("opened");
  QWheelEvent in(QPointF(300, 50), view->mapToGlobal(QPointF(300, 50)), QPoint(), QPoint(0, 360), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &in);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 50));
  QTest::mouseMove(view, QPoint(500, 50));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 50));
  ASSERT_FALSE(view->Following());
  QTest::mouseClick(window.FitButton(), Qt::LeftButton);
  expectFitted("after fit");
}

// At double scale a 1280 by 800 screen is 640 by 400 of the window's pixels: the window fits it
// whatever its texts say.
TEST_F(TimelineWindowTest, FitsAScreenOf640By400) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  EXPECT_LE(least.width(), 640);
  EXPECT_LE(least.height(), 400);
}

QWheelEvent Notches(TimelineView* view, QPointF at, int notches) {
  return QWheelEvent(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
}

// The wheel zooms about the pointer whether the view follows or not: a notch over a moment of
// the run keeps that moment under the pointer (the view no longer ends at the present, so it
// stops following); over the lines' names it zooms about the right edge and following goes on.
TEST_F(TimelineWindowTest, TheWheelZoomsAboutThePointerAndDraggingStopsFollowing) {
  OneCycle();
  At(600'000), journal_.OutputChanged(ModemLine::Rts, false);  // ten minutes: fitted, far wider than 50 s
  At(601'000);
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  TimelineView* view = window.View();
  const double before = view->UsPerPixel();
  ASSERT_TRUE(view->Following());

  QWheelEvent overNames = Notches(view, QPointF(10, 50), 1);
  QApplication::sendEvent(view, &overNames);
  EXPECT_DOUBLE_EQ(view->UsPerPixel(), before / TimelineView::kZoomStep);
  EXPECT_TRUE(view->Following());
  EXPECT_EQ(view->VisibleToUs(), clock_.monoUs);

  const int x = view->width() / 2;  // minutes before the present
  const std::int64_t pointed = view->TimeAt(x);
  for (int i = 0; i < 3; ++i) {
    QWheelEvent in = Notches(view, QPointF(x, 50), 1);
    QApplication::sendEvent(view, &in);
    EXPECT_NEAR(static_cast<double>(view->TimeAt(x)), static_cast<double>(pointed), view->UsPerPixel()) << i;
  }
  EXPECT_NEAR(view->UsPerPixel(), before / std::pow(TimelineView::kZoomStep, 4), 1e-6);
  EXPECT_FALSE(view->Following());
  EXPECT_LT(view->VisibleToUs(), clock_.monoUs - 60'000'000);  // far from the newest minute

  QWheelEvent outPastNow = Notches(view, QPointF(x, 50), -8);
  QApplication::sendEvent(view, &outPastNow);
  EXPECT_TRUE(view->Following());  // stopped at the present, and follows it again
  EXPECT_EQ(view->VisibleToUs(), clock_.monoUs);

  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 50));
  QTest::mouseMove(view, QPoint(500, 50));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 50));
  EXPECT_FALSE(view->Following());
  const std::int64_t anchor = view->TimeAt(300);
  const double scale = view->UsPerPixel();
  QWheelEvent out = Notches(view, QPointF(300, 50), -1);
  QApplication::sendEvent(view, &out);
  EXPECT_NEAR(view->UsPerPixel(), std::min(scale * TimelineView::kZoomStep, 3'600'000.0), 1e-6);
  EXPECT_NEAR(static_cast<double>(view->TimeAt(300)), static_cast<double>(anchor), view->UsPerPixel());
}

// Closed and opened again, the window shows the whole run again, as at its first opening.
TEST_F(TimelineWindowTest, EachOpeningIsFittedToTheRun) {
  OneCycle();
  At(600'000), journal_.OutputChanged(ModemLine::Rts, false);
  At(601'000);
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  TimelineView* view = window.View();
  QWheelEvent in = Notches(view, QPointF(view->width() / 2.0, 50), 5);
  QApplication::sendEvent(view, &in);
  ASSERT_FALSE(view->Following());
  QTest::keyClick(&window, Qt::Key_Escape);  // closed from the keyboard
  QApplication::processEvents();
  ASSERT_FALSE(window.isVisible());
  At(900'000), journal_.OutputChanged(ModemLine::Rts, true);
  At(901'000);
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(view->Following());
  EXPECT_EQ(view->VisibleToUs(), clock_.monoUs);
  const int firstX = view->XOf(100'000'000);
  EXPECT_GE(firstX, TimelineView::kLabelWidth);
  EXPECT_LE(firstX, TimelineView::kLabelWidth + view->width() / 20);
}

// On a small screen (double scale: 640 by 400 of the window's pixels) the hint under the view is
// whole, or cut after a whole word: never in the middle of one.
TEST_F(TimelineWindowTest, TheHintIsCutOnlyBetweenWords) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.resize(640, 400);
  window.show();
  QApplication::processEvents();
  const QString hint = window.View()->Reading();
  ASSERT_TRUE(hint.startsWith(QStringLiteral("Щелчок")));
  const QString shown = window.Reading()->text();
  EXPECT_EQ(shown, hint) << shown.toStdString();  // a whole line of its own holds it at 640

  const QFontMetrics metrics(window.Reading()->font());
  const QString ellipsis(QChar(0x2026));
  for (int width : {40, 90, 150, 260, 400, 2000}) {
    const QString fitted = FitAtWords(hint, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(fitted), std::max(width, metrics.horizontalAdvance(ellipsis))) << width;
    if (fitted == hint) continue;
    ASSERT_TRUE(fitted.endsWith(ellipsis)) << fitted.toStdString();
    const QString kept = fitted.chopped(1);
    EXPECT_TRUE(kept.isEmpty() || (hint.startsWith(kept) && hint[kept.size()] == QLatin1Char(' ')))
        << width << ": " << fitted.toStdString();
  }
}

// Cycles whose bands are narrower than their numbers keep the numbers, where there is room
// beside them.
TEST_F(TimelineWindowTest, CycleNumbersStayOnNarrowBands) {
  OneCycle();
  for (int i = 1; i < 5; ++i) CycleFrom(i * 120'000);
  At(1'200'000);  // twenty minutes: a 9 s cycle is a few pixels wide
  TimelineWindow window(journal_, nullptr);
  window.resize(1000, 380);
  window.show();
  QApplication::processEvents();
  TimelineView* view = window.View();
  ASSERT_LT(view->XOf(100'000'000 + 10'000'000) - view->XOf(100'000'000 + 1'000'000), 15);  // narrow
  const QImage image = view->grab().toImage();
  const int top = view->BandTop();
  for (int i = 0; i < 5; ++i) {
    const int x0 = view->XOf(100'000'000 + (i * 120'000 + 1000) * 1000);
    int white = 0;
    for (int x = x0; x < x0 + 30 && x < image.width(); ++x)
      for (int y = top; y < top + TimelineView::kBandHeight / 2; ++y) white += qGray(image.pixel(x, y)) > 170;
    EXPECT_GE(white, 3) << "cycle " << i + 1 << " at x " << x0;  // the number, drawn white
  }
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

// A failed export says why, in Russian with Qt's catalogue for the desktop's language, as the box
// shows it: the file and the system's cause.
TEST_F(TimelineWindowTest, AFailedExportSaysWhyInRussian) {
  QTranslator* russian = InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia));
  ASSERT_NE(russian, nullptr) << "no qtbase_ru.qm in " << QtTranslationFolders().join(", ").toStdString();
  TimelineWindow window(journal_, nullptr);
  QTemporaryDir dir;
  const QString path = dir.filePath("missing/x.csv");
  EXPECT_FALSE(window.Export(path, ExportFormat::Csv, ExportRange::Whole));
  const QString why = window.ExportFailure();
  QCoreApplication::removeTranslator(russian);
  delete russian;
  EXPECT_TRUE(why.startsWith(QStringLiteral("Не удалось записать файл \"%1\":\n").arg(path))) << why.toStdString();
  // The system's cause on the second line (Qt's words, in the desktop's language where it has them).
  EXPECT_FALSE(why.section('\n', 1).trimmed().isEmpty()) << why.toStdString();
  EXPECT_TRUE(window.Export(dir.filePath("x.csv"), ExportFormat::Csv, ExportRange::Whole));
  EXPECT_TRUE(window.ExportFailure().isEmpty());
}

// Qt's own buttons follow the desktop's language: a Russian desktop sees "Отмена".
TEST(QtTranslations, RussianDesktopGetsQtsOwnWordsInRussian) {
  QTranslator* russian = InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia));
  ASSERT_NE(russian, nullptr);
  const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
  QCoreApplication::removeTranslator(russian);
  delete russian;
  EXPECT_EQ(cancel, QStringLiteral("Отмена"));
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Records that change nothing drawn (received data) do not repaint the view; a line that changes
// does.
TEST_F(TimelineWindowTest, ReceivedDataAloneDoesNotRepaint) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  PaintCounter counter(window.View());
  for (int i = 0; i < 20; ++i) {
    journal_.DataReceived(1638);
    QApplication::processEvents();
  }
  EXPECT_EQ(counter.paints, 0);
  journal_.InputChanged(ModemLine::Cts, true);
  QApplication::processEvents();  // the refresh, queued from the recording
  QApplication::processEvents();  // the repaint it asked for
  EXPECT_GE(counter.paints, 1);
}

// Time passing alone repaints nothing, following or not: the view moves on to the present when a
// record changes what it shows.
TEST_F(TimelineWindowTest, OnlyARecordMovesTheFollowingViewOn) {
  OneCycle();
  TimelineWindow window(journal_, nullptr);
  window.show();
  QApplication::processEvents();
  TimelineView* view = window.View();
  ASSERT_TRUE(view->Following());
  PaintCounter counter(view);
  const auto pixelUs = static_cast<std::int64_t>(view->UsPerPixel());
  for (int i = 0; i < 5; ++i) {
    clock_.monoUs += 10 * pixelUs;
    view->FollowTick();
    QApplication::processEvents();
  }
  EXPECT_EQ(counter.paints, 0);
  journal_.InputChanged(ModemLine::Cts, true);
  QApplication::processEvents();  // the refresh, queued from the recording
  QApplication::processEvents();  // the repaint it asked for
  EXPECT_GE(counter.paints, 1);
  EXPECT_EQ(view->VisibleToUs(), clock_.monoUs);
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The window draws from the journal's history in place: opening it on a long history costs far
// less than a copy of that history would.
TEST(TimelineWindowMemory, OpeningTheWindowDoesNotCopyTheHistory) {
  FakeJournalClock clock{kJournalStartUs};
  Journal journal(JournalOptions{}, clock);
  constexpr int kRecords = 200'000;
  for (int i = 0; i < kRecords; ++i) {
    clock.Advance(1000);
    if (i % 1000 == 0)
      journal.InputChanged(ModemLine::Dsr, i % 2000 == 0);
    else
      journal.DataReceived(1638);
  }
  {  // what any first window costs (fonts, styles) is paid before the measurement
    FakeJournalClock otherClock{kJournalStartUs};
    Journal small(JournalOptions{}, otherClock);
    TimelineWindow warmUp(small, nullptr);
    warmUp.show();
    QApplication::processEvents();
  }
  QApplication::processEvents();
  const std::size_t before = HeapInUse();
  auto window = std::make_unique<TimelineWindow>(journal, nullptr);
  window->show();
  QApplication::processEvents();
  const std::size_t grown = HeapInUse() - std::min(HeapInUse(), before);
  const std::size_t copy = kRecords * sizeof(JournalRecord);
  EXPECT_LT(grown, copy / 4) << "the window took " << grown << " bytes; a copy of the history is " << copy;
}

// A journal that cannot be written says why in the window, cut to the window's width: a long
// path does not widen the window (past the screen's edge), and the reason stays readable. The
// text goes when writing resumes.
TEST(TimelineWindowProblem, TheFailureFitsTheWindowAndGoesWhenWritingResumes) {
  QTemporaryDir dir;
  const QString blocker = dir.filePath(QStringLiteral("state"));
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a regular file where the folder should be
  }
  FakeJournalClock clock{kJournalStartUs};
  JournalOptions options;
  QString deep = blocker;
  for (int i = 0; i < 6; ++i) deep += QStringLiteral("/") + QString(200, QLatin1Char('a' + i));
  options.directory = (deep + QStringLiteral("/barrier-emulator")).toStdString();
  Journal journal(options, clock);
  journal.InputChanged(ModemLine::Cts, true);
  journal.Flush();
  ASSERT_NE(journal.LastWriteFailure(), "");

  FakeJournalClock healthyClock{kJournalStartUs};
  Journal healthy(JournalOptions{}, healthyClock);
  TimelineWindow reference(healthy, nullptr);
  TimelineWindow window(journal, nullptr);
  window.show();
  reference.show();
  QApplication::processEvents();
  EXPECT_LE(window.minimumSizeHint().width(), reference.minimumSizeHint().width());
  EXPECT_EQ(window.width(), reference.width());
  bool reasonShown = false;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    EXPECT_LE(label->fontMetrics().boundingRect(label->rect(), 0, label->text()).width(), window.width())
        << label->text().toStdString();
    reasonShown = reasonShown || label->text().contains(QStringLiteral("Not a directory"));
  }
  EXPECT_TRUE(reasonShown);

  ASSERT_TRUE(QFile::remove(blocker));  // the folder can be made now
  journal.InputChanged(ModemLine::Cts, false);
  journal.Flush();
  ASSERT_EQ(journal.LastWriteFailure(), "");
  window.View()->FollowTick();
  QApplication::processEvents();
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->isVisible()) {
      EXPECT_FALSE(label->text().contains(QStringLiteral("Not a directory")));
    }
  }
}

}  // namespace
