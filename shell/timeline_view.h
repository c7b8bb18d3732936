#pragma once
// The logic-analyser view of the journal: one trace per modem line (filled while high, in the
// indicator colours: outputs lime, inputs yellow), the cycles as bands beneath, a time axis by the
// wall clock. The wheel zooms about the pointer, a drag pans, a click sets the next of two marks
// (a right click clears them), the pointer is the cursor. While the right edge shows "now" the
// view follows the live journal. Each opening shows the whole run.
//
// It draws straight from the journal's history (under the journal's lock, without a copy) and
// repaints only when something it shows changed (a level, a cycle; while following, the present
// then moves on with it) or the operator moved it. Received data alone changes nothing drawn, and
// time passing alone repaints nothing.
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "journal/journal.h"
#include "journal/journal_traces.h"

class TimelineView : public QWidget {
 public:
  TimelineView(Journal& journal, QWidget* parent);

  // Layout, for the window tests: rows from the top, in this order.
  static constexpr std::array<ModemLine, 6> kRows = {ModemLine::Dtr, ModemLine::Rts, ModemLine::Cts,
                                                     ModemLine::Dsr, ModemLine::Dcd, ModemLine::Ri};
  static constexpr int kLabelWidth = 48;
  static constexpr int kTop = 8;
  static constexpr int kRowHeight = 30;
  static constexpr int kBandHeight = 26;
  static constexpr int kAxisHeight = 22;
  static constexpr double kDefaultUsPerPixel = 50000;  // 50 ms a pixel
  static constexpr double kZoomStep = 1.5;             // one notch of the wheel
  int RowMiddle(ModemLine line) const;
  int BandTop() const { return kTop + static_cast<int>(kRows.size()) * kRowHeight + 4; }

  // Takes in what changed in the journal since the last call; true when something shown did.
  bool Refresh();
  // One tick of the view's timer: what changed (the write failure too, while no record comes).
  // Time passing alone moves nothing: while following, the right edge moves on to the present
  // when a record changes what is shown.
  void FollowTick();

  double UsPerPixel() const { return usPerPixel_; }
  std::int64_t TimeAt(int x) const;
  int XOf(std::int64_t monoUs) const;
  std::int64_t VisibleFromUs() const { return TimeAt(kLabelWidth); }
  std::int64_t VisibleToUs() const { return rightUs_; }
  bool Following() const { return following_; }
  void Follow();
  // Shows everything this run recorded, from its first record to now, and follows on. The view
  // opens this way the first time it is shown.
  void Fit();
  // factor > 1 zooms in, about the time at x (about the right edge when x is on the lines' names).
  void ZoomAt(int x, double factor);

  // The cursor's and the marks' reading, for the window's status line.
  QString Reading() const;
  std::function<void()> onChange;  // the reading or the visible range changed

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent*) override;

 private:
  std::int64_t Now() const;
  QString WallText(std::int64_t monoUs, bool withMs) const;
  void Changed();
  using TraceRects = std::array<std::vector<QRect>, kRows.size()>;
  TraceRects TracesIn(const JournalHistory& history, std::int64_t end) const;
  std::vector<CycleBand> BandsIn(const std::deque<CycleBand>& cycles) const;
  void PaintTraces(QPainter& p, const TraceRects& traces);
  void PaintBands(QPainter& p, const std::vector<CycleBand>& bands);
  void PaintAxis(QPainter& p);

  Journal& journal_;
  JournalChanges seen_;  // the journal's changes last taken in
  bool seenAny_ = false;
  std::int64_t wallMinusMonoUs_ = 0;
  std::int64_t lastRecordUs_ = 0;

  double usPerPixel_ = kDefaultUsPerPixel;
  std::int64_t rightUs_ = 0;
  bool following_ = true;
  QTimer followTimer_;  // runs while shown

  std::optional<int> dragFromX_;
  std::int64_t dragFromRightUs_ = 0;
  bool dragged_ = false;
  std::optional<std::int64_t> cursorUs_;
  std::array<std::optional<std::int64_t>, 2> marks_;
  int nextMark_ = 0;
};
