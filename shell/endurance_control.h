#pragma once
// The endurance run in the program: the menu item that starts it (after a small dialog) and stops
// it, --endurance N, the tray tip's and the timeline's line while it runs, a balloon at each
// failure, and the report beside the journal at its end (the per-cycle CSV file grows as cycles
// end; the HTML page is written when the run ends, is stopped, or the program closes).
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "endurance/endurance_driver.h"

class QFile;
class QWidget;
class TrayIcon;

namespace endurance_text {
inline constexpr const char* kMenuItem = "Endurance run...";
inline constexpr const char* kStopItem = "Stop endurance run";
inline constexpr const char* kDialogTitle = "Ресурсный прогон";
inline constexpr const char* kCycles = "Циклов (0 — до остановки):";
inline constexpr const char* kPause = "Пауза между циклами, мс:";
inline constexpr const char* kStopOnFailure = "Остановить при первом отказе";
inline constexpr const char* kFailurePrefix = "Ресурсный прогон: отказ в цикле ";
inline constexpr const char* kReportWritten = "Отчёт ресурсного прогона: ";
inline constexpr const char* kReportFailed = "Отчёт ресурсного прогона не записан: ";
}  // namespace endurance_text

// The balloon's words for a failure (Russian, as every balloon).
const char* FailureBalloonText(CycleVerdict verdict);

class EnduranceControl {
 public:
  // `tipSuffix` shows the run's line after the tray tip's text (empty: none); `counters` the same
  // in the timeline.
  EnduranceControl(Emulator& emulator, Journal& journal, TrayIcon& balloons, QWidget* parent,
                   std::function<void(const std::string&)> tipSuffix, std::string settingsFolder);
  ~EnduranceControl();

  // The pause the settings give: ENDURANCE_PAUSE_MS, else the check period.
  std::int64_t PauseFromSettings();
  // Asks for the cycles, the pause and stop-on-failure, and starts; the pause is saved only when
  // the operator changed it.
  void AskAndStart(QWidget* parent);
  void Start(EnduranceOptions options);
  // Stops the run, writes the report and tells where it is. Nothing when none runs.
  void Stop(const std::string& why);
  bool Running() const { return driver_ && driver_->Running(); }
  const EnduranceDriver* Driver() const { return driver_.get(); }
  // The report's page of the last run, once written.
  QString ReportPath() const { return reportPath_; }
  std::string StatusText() const { return driver_ ? driver_->StatusText() : std::string(); }

 private:
  void OnTick();
  void Finish();
  QString Folder() const;

  Emulator& emulator_;
  Journal& journal_;
  TrayIcon& balloons_;
  std::function<void(const std::string&)> tipSuffix_;
  std::string settingsFolder_;
  QWidget* parent_;  // what the report's finishing is posted to
  QTimer timer_;     // no parent: a member
  std::unique_ptr<EnduranceDriver> driver_;
  std::unique_ptr<QFile> csv_;
  QString stem_, reportPath_;
};
