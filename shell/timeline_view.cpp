#include "timeline_view.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "emulator/emulator_view.h"

namespace {
const QColor kBackground(0, 0, 0);
// The traces take the indicators' own colours: outputs lime, inputs yellow.
const QColor kOutputColour(kOutputOnColour.red, kOutputOnColour.green, kOutputOnColour.blue);
const QColor kInputColour(kInputOnColour.red, kInputOnColour.green, kInputOnColour.blue);
const QColor kGrid(60, 60, 60);
const QColor kText(220, 220, 220);
const QColor kFinished(30, 90, 200);
const QColor kAbandoned(200, 40, 40);
const QColor kRunning(110, 110, 110);
const QColor kBeamBroken(255, 140, 0);
const QColor kCursor(255, 255, 255);
const std::array<QColor, 2> kMarkColours = {QColor(255, 0, 255), QColor(0, 255, 255)};
// Records reach the view as they come (TimelineWindow); the timer only notices a write failure
// (or its end) while no record comes.
constexpr int kProblemCheckMs = 2000;
constexpr double kMinUsPerPixel = 100;          // 0.1 ms a pixel
constexpr double kMaxUsPerPixel = 3'600'000.0;  // an hour in 1000 pixels

bool IsOutput(ModemLine line) { return line == ModemLine::Dtr || line == ModemLine::Rts || line == ModemLine::Tx; }

QString Seconds(double us) { return QLocale(QLocale::Russian).toString(us / 1e6, 'f', 3) + QStringLiteral(" с"); }
}  // namespace

TimelineView::TimelineView(Journal& journal, QWidget* parent) : QWidget(parent), journal_(journal) {
  setMinimumSize(400, BandTop() + kBandHeight + kAxisHeight + 4);
  setMouseTracking(true);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the painting covers every pixel
  followTimer_.setInterval(kProblemCheckMs);
  QObject::connect(&followTimer_, &QTimer::timeout, this, [this] { FollowTick(); });
  rightUs_ = Now();
  Refresh();
}

std::int64_t TimelineView::Now() const { return journal_.Clock().MonotonicUs(); }

int TimelineView::RowMiddle(ModemLine line) const {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (kRows[i] == line) return kTop + static_cast<int>(i) * kRowHeight + kRowHeight / 2;
  return -1;
}

bool TimelineView::Refresh() {
  const JournalChanges changes = journal_.Changes();
  if (seenAny_ && changes == seen_) return false;
  const bool shown = !seenAny_ || changes.shown != seen_.shown;
  seenAny_ = true;
  seen_ = changes;
  if (shown) {
    journal_.Read([this](const JournalHistory& history, const JournalSummary&) {
      if (history.Empty()) return;
      lastRecordUs_ = history.MonoUsAt(history.End() - 1);
      wallMinusMonoUs_ = history.WallUsAt(history.End() - 1) - lastRecordUs_;
    });
    if (following_) rightUs_ = Now();  // the present moves on with what arrived, not by itself
    update();
  }
  Changed();  // the counters or the write failure
  return shown;
}

void TimelineView::FollowTick() { Refresh(); }

std::int64_t TimelineView::TimeAt(int x) const {
  return rightUs_ - static_cast<std::int64_t>(std::llround((width() - x) * usPerPixel_));
}

int TimelineView::XOf(std::int64_t monoUs) const {
  const double x = width() - static_cast<double>(rightUs_ - monoUs) / usPerPixel_;
  return static_cast<int>(std::floor(std::clamp(x, -1e6, 1e6)));
}

void TimelineView::Follow() {
  following_ = true;
  rightUs_ = Now();
  if (isVisible() && !followTimer_.isActive()) followTimer_.start();
  update();
  Changed();
}

void TimelineView::Fit() {
  std::int64_t firstUs = 0;
  bool any = false;
  journal_.Read([&](const JournalHistory& history, const JournalSummary&) {
    if (history.Empty()) return;
    firstUs = history.MonoUsAt(history.Begin());
    any = true;
  });
  const std::int64_t now = Now();
  const int traceWidth = std::max(1, width() - kLabelWidth);
  // A little room at the left so the first change does not sit on the labels' edge.
  const double span = any ? static_cast<double>(now - firstUs) * 1.02 : 0.0;
  usPerPixel_ = std::clamp(span > 0 ? span / traceWidth : kDefaultUsPerPixel, kMinUsPerPixel, kMaxUsPerPixel);
  Follow();
}

void TimelineView::ZoomAt(int x, double factor) {
  const double next = std::clamp(usPerPixel_ / factor, kMinUsPerPixel, kMaxUsPerPixel);
  if (x < kLabelWidth) {
    // Over the lines' names, which stand for no time: about the right edge (the present while
    // following).
    const std::int64_t right = rightUs_;
    usPerPixel_ = next;
    rightUs_ = following_ ? Now() : right;
  } else {
    // About the pointer, following or not: what it points at stays under it. Zoomed out past the
    // present, the view stops at it and follows.
    const std::int64_t anchor = TimeAt(x);
    usPerPixel_ = next;
    rightUs_ = anchor + static_cast<std::int64_t>(std::llround((width() - x) * usPerPixel_));
    const std::int64_t now = Now();
    if (rightUs_ >= now) {
      rightUs_ = now;
      if (!following_) Follow();
    } else {
      following_ = false;
    }
  }
  update();
  Changed();
}

void TimelineView::Changed() {
  if (onChange) onChange();
}

QString TimelineView::WallText(std::int64_t monoUs, bool withMs) const {
  const QDateTime wall = QDateTime::fromMSecsSinceEpoch((monoUs + wallMinusMonoUs_) / 1000);
  return wall.toString(withMs ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

QString TimelineView::Reading() const {
  QStringList parts;
  if (cursorUs_) parts << QStringLiteral("Курсор: %1").arg(WallText(*cursorUs_, true));
  for (int i = 0; i < 2; ++i)
    if (marks_[i]) parts << QStringLiteral("Метка %1: %2").arg(i + 1).arg(WallText(*marks_[i], true));
  if (marks_[0] && marks_[1]) parts << QStringLiteral("Между метками: %1").arg(Seconds(std::abs(double(*marks_[1] - *marks_[0]))));
  if (parts.isEmpty()) parts << QStringLiteral("Щелчок ставит метку, колесо меняет масштаб, перетаскивание сдвигает");
  return parts.join(QStringLiteral("   "));
}

// ---- Painting ------------------------------------------------------------------------------

void TimelineView::paintEvent(QPaintEvent*) {
  // What to draw is worked out in pixels under the journal's lock, straight from its history; the
  // painting follows once the lock is let go.
  TraceRects traces;
  std::vector<CycleBand> bands;
  journal_.Read([&](const JournalHistory& history, const JournalSummary& summary) {
    if (!history.Empty()) {
      lastRecordUs_ = history.MonoUsAt(history.End() - 1);
      wallMinusMonoUs_ = history.WallUsAt(history.End() - 1) - lastRecordUs_;
    }
    traces = TracesIn(history, std::min(rightUs_, std::max(Now(), lastRecordUs_)));
    bands = BandsIn(summary.Cycles());
  });
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  PaintAxis(p);  // its grid lies under the traces
  PaintTraces(p, traces);
  PaintBands(p, bands);
  p.setClipRect(QRect(kLabelWidth, 0, width() - kLabelWidth, height()));
  for (int i = 0; i < 2; ++i)
    if (marks_[i]) {
      p.setPen(kMarkColours[i]);
      p.drawLine(XOf(*marks_[i]), 0, XOf(*marks_[i]), height());
    }
  if (cursorUs_) {
    p.setPen(QPen(kCursor, 1, Qt::DashLine));
    p.drawLine(XOf(*cursorUs_), 0, XOf(*cursorUs_), height());
  }
}

// Each row from the level at the left edge to `end`: a filled bar while high, a line while low, a
// bar across at each change. Changes that fall in one pixel column are drawn once, so a row costs
// at most a few rectangles a pixel however many records the view spans.
TimelineView::TraceRects TimelineView::TracesIn(const JournalHistory& history, std::int64_t end) const {
  TraceRects rects;
  const std::int64_t from = TimeAt(kLabelWidth);
  std::uint64_t i = history.FirstAfter(from);
  std::uint8_t levels = 0;  // a session starts with every line off
  std::uint8_t unknown = 0;
  if (i > history.Begin()) {
    levels = history.LevelsAt(i - 1);
    unknown = history.UnknownAt(i - 1);
  }
  std::array<std::int64_t, kRows.size()> segmentFrom;
  segmentFrom.fill(std::min(from, end));
  std::array<int, kRows.size()> edgeX;
  edgeX.fill(std::numeric_limits<int>::min());
  auto bit = [](std::size_t row) { return static_cast<std::uint8_t>(1u << static_cast<int>(kRows[row])); };
  auto highTop = [](std::size_t row) { return kTop + static_cast<int>(row) * kRowHeight + 5; };
  auto lowY = [](std::size_t row) { return kTop + static_cast<int>(row + 1) * kRowHeight - 5; };
  // A level nobody knows (the port closed or gone) is a line half-way, as a logic analyser draws a
  // line it does not drive: neither high nor low.
  auto segment = [&](std::size_t row, std::int64_t a, std::int64_t b) {
    const int x0 = std::max(XOf(a), kLabelWidth), x1 = XOf(b);
    if (x1 < x0) return;
    const int right = std::max(x0, x1 - 1);
    if ((unknown & bit(row)) != 0) {
      const int middle = (highTop(row) + lowY(row)) / 2;
      rects[row].push_back(QRect(QPoint(x0, middle - 1), QPoint(right, middle)));
      return;
    }
    const bool on = (levels & bit(row)) != 0;
    rects[row].push_back(QRect(QPoint(x0, on ? highTop(row) : lowY(row)), QPoint(right, lowY(row))));
  };
  for (; i < history.End() && history.MonoUsAt(i) <= end; ++i) {
    const std::uint8_t next = history.LevelsAt(i);
    const std::uint8_t nextUnknown = history.UnknownAt(i);
    const std::uint8_t changed = static_cast<std::uint8_t>((next ^ levels) | (nextUnknown ^ unknown));
    if (changed == 0) continue;
    const std::int64_t at = history.MonoUsAt(i);
    const int x = XOf(at);
    for (std::size_t row = 0; row < kRows.size(); ++row) {
      if ((changed & bit(row)) == 0) continue;
      if (x != edgeX[row]) {
        segment(row, segmentFrom[row], at);
        rects[row].push_back(QRect(x, highTop(row), 1, lowY(row) - highTop(row) + 1));
        edgeX[row] = x;
      }
      segmentFrom[row] = at;
    }
    levels = next;
    unknown = nextUnknown;
  }
  for (std::size_t row = 0; row < kRows.size(); ++row) segment(row, segmentFrom[row], end);
  return rects;
}

std::vector<CycleBand> TimelineView::BandsIn(const std::deque<CycleBand>& cycles) const {
  const std::int64_t from = TimeAt(kLabelWidth);
  // Bands follow one another: the first that ends in view, and on while they start in it.
  auto it = std::partition_point(cycles.begin(), cycles.end(), [&](const CycleBand& c) {
    return c.outcome != CycleOutcome::Running && c.endUs < from;
  });
  std::vector<CycleBand> bands;
  for (; it != cycles.end() && it->startUs <= rightUs_; ++it) bands.push_back(*it);
  return bands;
}

void TimelineView::PaintTraces(QPainter& p, const TraceRects& traces) {
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    const ModemLine line = kRows[row];
    const int top = kTop + static_cast<int>(row) * kRowHeight;
    p.setPen(kText);
    p.drawText(QRect(4, top, kLabelWidth - 8, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, ModemLineName(line));
    p.setPen(kGrid);
    p.drawLine(kLabelWidth, top + kRowHeight - 1, width(), top + kRowHeight - 1);
    p.save();
    p.setClipRect(QRect(kLabelWidth, top, width() - kLabelWidth, kRowHeight));
    const QColor colour = IsOutput(line) ? kOutputColour : kInputColour;
    for (const QRect& r : traces[row]) p.fillRect(r, colour);
    p.restore();
  }
}

void TimelineView::PaintBands(QPainter& p, const std::vector<CycleBand>& bands) {
  const int top = BandTop();
  p.setPen(kText);
  p.drawText(QRect(4, top, kLabelWidth - 8, kBandHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Цикл"));
  p.save();
  p.setClipRect(QRect(kLabelWidth, top, width() - kLabelWidth, kBandHeight));
  // A cycle's number stands at its band's start, and may run on past a band narrower than itself;
  // only where it would run into the number before it is it left out.
  int numbersEndX = std::numeric_limits<int>::min();
  for (const auto& c : bands) {
    const std::int64_t end = c.outcome == CycleOutcome::Running ? std::max(Now(), c.endUs) : c.endUs;
    const QColor colour = c.outcome == CycleOutcome::Finished ? kFinished
                          : c.outcome == CycleOutcome::Abandoned ? kAbandoned : kRunning;
    const QRect band(QPoint(XOf(c.startUs), top + 2), QPoint(std::max(XOf(c.startUs), XOf(end) - 1), top + kBandHeight - 3));
    p.fillRect(band, colour);
    for (const auto& b : c.beamBroken) {
      const std::int64_t to = b.toUs < 0 ? end : b.toUs;  // a car still in the beam
      p.fillRect(QRect(QPoint(XOf(b.fromUs), top + kBandHeight / 2), QPoint(std::max(XOf(b.fromUs), XOf(to) - 1), top + kBandHeight - 3)),
                 kBeamBroken);
    }
  }
  p.setPen(Qt::white);
  for (const auto& c : bands) {
    const QString label = QStringLiteral("№%1").arg(c.number);
    const int x = std::max(XOf(c.startUs), kLabelWidth) + 3;
    const int labelWidth = p.fontMetrics().horizontalAdvance(label);
    if (x < numbersEndX + 4 || x >= width()) continue;
    p.drawText(QRect(x, top + 2, labelWidth + 2, kBandHeight / 2 - 2), Qt::AlignLeft | Qt::AlignVCenter, label);
    numbersEndX = x + labelWidth;
  }
  p.restore();
}

void TimelineView::PaintAxis(QPainter& p) {
  const int top = BandTop() + kBandHeight + 2;
  // Ticks every 1, 2 or 5 times a power of ten seconds, at least 90 pixels apart.
  double stepUs = 1000;
  for (int i = 0; stepUs / usPerPixel_ < 90; ++i) stepUs *= (i % 3 == 1) ? 2.5 : 2;
  const std::int64_t step = static_cast<std::int64_t>(stepUs);
  const std::int64_t from = TimeAt(kLabelWidth);
  const std::int64_t wallFrom = from + wallMinusMonoUs_;
  std::int64_t tick = (wallFrom / step + 1) * step - wallMinusMonoUs_;
  p.setPen(kText);
  for (; tick <= rightUs_; tick += step) {
    const int x = XOf(tick);
    p.setPen(kGrid);
    p.drawLine(x, kTop, x, top);
    p.setPen(kText);
    p.drawText(x + 2, top + kAxisHeight - 6, WallText(tick, step < 1'000'000));
  }
}

// ---- Mouse ---------------------------------------------------------------------------------

void TimelineView::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  ZoomAt(static_cast<int>(event->position().x()), std::pow(kZoomStep, notches));
  event->accept();
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    marks_ = {};
    nextMark_ = 0;
    update();
    Changed();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  dragFromX_ = static_cast<int>(event->position().x());
  dragFromRightUs_ = rightUs_;
  dragged_ = false;
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  if (dragFromX_ && (dragged_ || std::abs(x - *dragFromX_) > 3)) {
    dragged_ = true;
    following_ = false;
    rightUs_ = dragFromRightUs_ - static_cast<std::int64_t>(std::llround((x - *dragFromX_) * usPerPixel_));
    if (rightUs_ >= Now()) {
      Follow();
      dragFromRightUs_ = rightUs_ + static_cast<std::int64_t>(std::llround((x - *dragFromX_) * usPerPixel_));
    }
  }
  cursorUs_ = x >= kLabelWidth ? std::optional<std::int64_t>(TimeAt(x)) : std::nullopt;
  update();
  Changed();
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragFromX_ && !dragged_) {
    const int x = static_cast<int>(event->position().x());
    if (x >= kLabelWidth) {
      marks_[nextMark_] = TimeAt(x);
      nextMark_ = 1 - nextMark_;
    }
    update();
    Changed();
  }
  dragFromX_.reset();
}

void TimelineView::leaveEvent(QEvent*) {
  cursorUs_.reset();
  update();
  Changed();
}

void TimelineView::showEvent(QShowEvent* event) {
  Refresh();
  // Each opening shows the whole run; a window the desktop shows again (restored from an icon,
  // back from another workspace) keeps the view it had.
  if (!event->spontaneous()) {
    Fit();
  } else if (following_) {
    Follow();
  }
  if (!followTimer_.isActive()) followTimer_.start();  // also notices a write failure while not following
}

void TimelineView::hideEvent(QHideEvent*) { followTimer_.stop(); }
