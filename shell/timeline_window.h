#pragma once
// The timeline window: the journal's counters at the top (and why the journal does not reach the
// disk, when it does not: cut to the window's width, never widening it), the logic-analyser view,
// the cursor's reading, and the export of the visible range or the whole journal to CSV or VCD.
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

#include "journal/journal.h"

class QComboBox;
class QFontMetrics;
class QLabel;
class QPushButton;
class TimelineView;

namespace timeline_text {
inline constexpr const char* kTitle = "Временная диаграмма линий";
inline constexpr const char* kMenuItem = "Timeline...";
inline constexpr const char* kFollow = "Следить";
inline constexpr const char* kFit = "Показать всё";
inline constexpr const char* kVisibleRange = "Видимый участок";
inline constexpr const char* kWholeJournal = "Весь журнал";
inline constexpr const char* kExportCsv = "Экспорт в CSV...";
inline constexpr const char* kExportVcd = "Экспорт в VCD...";
inline constexpr const char* kExportFailed = "Не удалось записать файл";
}  // namespace timeline_text

enum class ExportFormat { Csv, Vcd };
enum class ExportRange { Visible, Whole };

class TimelineWindow : public QWidget {
 public:
  TimelineWindow(Journal& journal, QWidget* parent);
  ~TimelineWindow() override;

  TimelineView* View() const { return view_; }
  QLabel* Counters() const { return counters_; }
  // The endurance run's line after the counters; empty: none.
  void SetRunLine(const QString& line);
  QLabel* Problem() const { return problem_; }
  QLabel* Reading() const { return reading_; }  // the cursor, the marks, or how to use the view
  QPushButton* FitButton() const { return fit_; }  // hidden while the journal reaches the disk
  // Writes the file; false (and nothing half-written left under that name) when it cannot, and
  // then ExportFailure() says so with the system's cause.
  bool Export(const QString& path, ExportFormat format, ExportRange range);
  QString ExportFailure() const { return exportFailure_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Escape closes it, as a dialog

 private:
  void UpdateTexts();
  void AskAndExport(ExportFormat format);

  Journal& journal_;
  TimelineView* view_;
  QLabel* counters_;
  QLabel* problem_;
  QLabel* reading_;
  QPushButton* follow_;
  QPushButton* fit_;
  QComboBox* range_;
  std::shared_ptr<std::atomic<bool>> refreshPending_;
  std::optional<JournalChanges> textsOf_;  // what the counters and the problem show
  QString exportFailure_;                  // of the last export; empty after one that worked
  QString runLine_;
};

// `line` as it fits `width` pixels: whole, or its first words and an ellipsis (never a word cut
// in two).
QString FitAtWords(const QString& line, const QFontMetrics& metrics, int width);

// The counters line: cycles run and finished, cars passed, beam-broken time and press-to-DCD time.
QString CountersText(const JournalStats& stats);
