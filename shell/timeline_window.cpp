#include "timeline_window.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>
#include <sstream>

#include "journal/journal_csv.h"
#include "journal/journal_stats.h"
#include "journal/journal_summary.h"
#include "journal/vcd_writer.h"
#include "timeline_view.h"

namespace {
QString SpreadText(const Spread& s) {
  if (s.count == 0) return QStringLiteral("—");
  const QLocale ru(QLocale::Russian);
  auto sec = [&](double ms) { return ru.toString(ms / 1000.0, 'f', 2); };
  return QStringLiteral("мин %1 / медиана %2 / макс %3 с").arg(sec(s.minMs), sec(s.medianMs), sec(s.maxMs));
}
// A label whose lines are cut to its width, the whole text in its tool tip: in the middle, where a
// long path loses least, or after the last whole word that fits. It asks for no width of its own,
// so a long text never widens the window past the screen.
class FittedLabel : public QLabel {
 public:
  enum class Cut { Middle, AtWords };
  explicit FittedLabel(QWidget* parent, Cut cut = Cut::Middle) : QLabel(parent), cut_(cut) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
  }
  void SetFullText(const QString& text) {
    if (text == full_ && !text.isEmpty()) return;
    full_ = text;
    setToolTip(text);
    Fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Fit();
  }

 private:
  void Fit() {
    const int width = std::max(0, contentsRect().width());
    QStringList lines = full_.split(QLatin1Char('\n'));
    for (QString& line : lines)
      line = cut_ == Cut::Middle ? fontMetrics().elidedText(line, Qt::ElideMiddle, width)
                                 : FitAtWords(line, fontMetrics(), width);
    setText(lines.join(QLatin1Char('\n')));
  }
  QString full_;
  Cut cut_;
};
}  // namespace

QString FitAtWords(const QString& line, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(line) <= width) return line;
  const QString ellipsis(QChar(0x2026));
  QString kept = line;
  for (;;) {
    const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
    if (space <= 0) return ellipsis;
    kept = kept.left(space).trimmed();
    if (metrics.horizontalAdvance(kept + ellipsis) <= width) return kept + ellipsis;
  }
}

namespace {
}  // namespace

QString CountersText(const JournalStats& s) {
  return QStringLiteral("Циклов: %1    завершено: %2    машин проехало: %3\n"
                        "Луч прерван: %4    нажатие → DCD: %5")
      .arg(s.cyclesRun)
      .arg(s.cyclesFinished)
      .arg(s.carsPassed)
      .arg(SpreadText(s.beamBroken), SpreadText(s.pressToDcd));
}

TimelineWindow::TimelineWindow(Journal& journal, QWidget* parent)
    : QWidget(parent, Qt::Window), journal_(journal), refreshPending_(std::make_shared<std::atomic<bool>>(false)) {
  setWindowTitle(QString::fromUtf8(timeline_text::kTitle));
  counters_ = new FittedLabel(this);
  auto* problem = new FittedLabel(this);
  problem_ = problem;
  problem_->hide();
  view_ = new TimelineView(journal, this);
  reading_ = new FittedLabel(this, FittedLabel::Cut::AtWords);
  follow_ = new QPushButton(QString::fromUtf8(timeline_text::kFollow), this);
  fit_ = new QPushButton(QString::fromUtf8(timeline_text::kFit), this);
  range_ = new QComboBox(this);
  range_->addItem(QString::fromUtf8(timeline_text::kVisibleRange));
  range_->addItem(QString::fromUtf8(timeline_text::kWholeJournal));
  auto* csv = new QPushButton(QString::fromUtf8(timeline_text::kExportCsv), this);
  auto* vcd = new QPushButton(QString::fromUtf8(timeline_text::kExportVcd), this);

  // The reading on a line of its own, the whole width: beside the buttons a small screen (double
  // scale) would leave it a few letters.
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(fit_);
  bottom->addWidget(follow_);
  bottom->addWidget(range_);
  bottom->addWidget(csv);
  bottom->addWidget(vcd);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(counters_);
  layout->addWidget(problem_);
  layout->addWidget(view_, 1);
  layout->addWidget(reading_);
  layout->addLayout(bottom);

  connect(fit_, &QPushButton::clicked, this, [this] { view_->Fit(); });
  connect(follow_, &QPushButton::clicked, this, [this] { view_->Follow(); });
  connect(csv, &QPushButton::clicked, this, [this] { AskAndExport(ExportFormat::Csv); });
  connect(vcd, &QPushButton::clicked, this, [this] { AskAndExport(ExportFormat::Vcd); });
  view_->onChange = [this] { UpdateTexts(); };

  // Records may come from any thread: one queued refresh at a time reaches the UI thread.
  QPointer<TimelineWindow> self(this);
  auto pending = refreshPending_;
  journal_.SetOnRecord([self, pending] {
    if (pending->exchange(true)) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, pending] {
          pending->store(false);
          if (self) self->view_->Refresh();
        },
        Qt::QueuedConnection);
  });
  UpdateTexts();
  // As wide as suits the traces, never beyond the screen (at double scale a small screen is
  // small indeed: 640 by 400 of the window's pixels on a 1280 by 800 screen).
  QSize size(1000, 380);
  if (const QScreen* screen = this->screen()) size = size.boundedTo(screen->availableGeometry().size());
  resize(size.expandedTo(minimumSizeHint()));
}

TimelineWindow::~TimelineWindow() { journal_.SetOnRecord(nullptr); }

void TimelineWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();  // hidden, kept with its settings: the menu shows it again fitted to the run
    return;
  }
  QWidget::keyPressEvent(event);
}

void TimelineWindow::SetRunLine(const QString& line) {
  if (line == runLine_) return;
  runLine_ = line;
  textsOf_.reset();  // the counters' line is built again
  UpdateTexts();
}

void TimelineWindow::UpdateTexts() {
  // The counters are kept by the journal as records come; they are read again only when they or
  // the write failure have changed.
  const JournalChanges changes = journal_.Changes();
  if (textsOf_ != changes) {
    textsOf_ = changes;
    JournalStats stats;
    journal_.Read([&](const JournalHistory&, const JournalSummary& summary) { stats = summary.Stats(); });
    static_cast<FittedLabel*>(counters_)->SetFullText(CountersText(stats) +
                                                      (runLine_.isEmpty() ? QString() : QStringLiteral(" · ") + runLine_));
    const std::optional<JournalProblem> problem = journal_.WriteProblem();
    static_cast<FittedLabel*>(problem_)->SetFullText(problem ? QString::fromStdString(problem->Text()) : QString());
    problem_->setVisible(problem.has_value());
  }
  static_cast<FittedLabel*>(reading_)->SetFullText(view_->Reading());
  follow_->setEnabled(!view_->Following());
}

bool TimelineWindow::Export(const QString& path, ExportFormat format, ExportRange range) {
  view_->Refresh();
  const std::vector<JournalRecord> records = journal_.History();  // for the export's time only
  std::int64_t from = records.empty() ? 0 : records.front().monoUs;
  std::int64_t to = records.empty() ? 0 : records.back().monoUs;
  if (range == ExportRange::Visible) {
    from = view_->VisibleFromUs();
    to = view_->VisibleToUs();
  }
  std::ostringstream out;
  if (format == ExportFormat::Vcd) {
    WriteVcd(out, records, from, to);
  } else {
    std::vector<JournalRecord> inRange;
    for (const auto& r : records)
      if (r.monoUs >= from && r.monoUs <= to) inRange.push_back(r);
    WriteJournalCsv(out, inRange);
  }
  const std::string text = out.str();
  QSaveFile file(path);
  exportFailure_.clear();
  if (file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) >= 0 &&
      file.commit())
    return true;
  // Qt's words for the system's cause, in the desktop's language where Qt's catalogue is loaded.
  exportFailure_ = QString::fromUtf8(timeline_text::kExportFailed) + QStringLiteral(" \"%1\":\n%2").arg(path, file.errorString());
  return false;
}

void TimelineWindow::AskAndExport(ExportFormat format) {
  const bool vcd = format == ExportFormat::Vcd;
  const QString path = QFileDialog::getSaveFileName(
      this, QString::fromUtf8(vcd ? timeline_text::kExportVcd : timeline_text::kExportCsv),
      vcd ? QStringLiteral("journal.vcd") : QStringLiteral("journal.csv"),
      vcd ? QStringLiteral("VCD (*.vcd)") : QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return;
  const ExportRange range = range_->currentIndex() == 0 ? ExportRange::Visible : ExportRange::Whole;
  if (!Export(path, format, range))
    QMessageBox::warning(this, windowTitle(), exportFailure_);
}
