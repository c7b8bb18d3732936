/*
 * Runs an endurance run from the UI. The dialog or a caller gives EnduranceOptions; Start makes an
 * EnduranceDriver with three hooks, opens the per-cycle CSV, and a 100 ms timer calls the driver's
 * Tick while it runs. The driver's end hook posts Finish to the event loop, and Stop calls Finish
 * directly after stopping the driver. Finish closes the CSV, flushes the journal, writes the HTML
 * page through QSaveFile and shows a balloon with its path or the error. An active timer marks an
 * unfinished run, so Finish does its work once per Start.
 */
#include "endurance_control.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QSaveFile>
#include <QSpinBox>
#include <QWidget>

#include "emulator/emulator_texts.h"
#include "emulator/tray_icon.h"
#include "endurance/endurance_settings.h"

namespace {
constexpr int kTickMs = 100;  // as the check timer: the run's steps need no finer time
}

const char* FailureBalloonText(CycleVerdict verdict) {
  switch (verdict) {
    case CycleVerdict::LimitNotReached: return "концевик открытия не сработал вовремя";
    case CycleVerdict::LimitNotLeft: return "концевик открытия не отпустил после закрытия";
    case CycleVerdict::BeamNeverClear: return "луч не освободился вовремя";
    case CycleVerdict::PortLost: return "порт потерян";
    case CycleVerdict::PressNotSent: return "нажатие не дошло до линии";
    // A verdict without words here gives an empty text after the balloon's prefix.
    default: return "";
  }
}

EnduranceControl::EnduranceControl(Emulator& emulator, Journal& journal, TrayIcon& balloons, QWidget* parent,
                                   std::function<void(const std::string&)> tipSuffix, std::string settingsFolder)
    : emulator_(emulator),
      journal_(journal),
      balloons_(balloons),
      tipSuffix_(std::move(tipSuffix)),
      settingsFolder_(std::move(settingsFolder)),
      parent_(parent) {
  timer_.setInterval(kTickMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { OnTick(); });
}

EnduranceControl::~EnduranceControl() = default;

std::int64_t EnduranceControl::PauseFromSettings() {
  // The check period in seconds as milliseconds: CheckPeriodSec 5 gives 5000; a negative period
  // falls back to 0.
  const std::int64_t fallback = std::int64_t{emulator_.State().CheckPeriodSec} * 1000;
  return ReadEndurancePause(emulator_.State().SettingsPath).value_or(std::max<std::int64_t>(fallback, 0));
}

void EnduranceControl::AskAndStart(QWidget* parent) {
  const std::int64_t pause = PauseFromSettings();
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromUtf8(endurance_text::kDialogTitle));
  auto* form = new QFormLayout(&dialog);
  auto* cycles = new QSpinBox(&dialog);
  // 0 cycles runs until stopped, as the field's label says.
  cycles->setRange(0, 1'000'000'000);
  cycles->setValue(100);
  cycles->setObjectName("cycles");
  auto* pauseBox = new QSpinBox(&dialog);
  // The pause goes up to 86,400,000 ms, one day.
  pauseBox->setRange(0, 86'400'000);
  pauseBox->setValue(static_cast<int>(pause));
  pauseBox->setObjectName("pause");
  auto* stop = new QCheckBox(QString::fromUtf8(endurance_text::kStopOnFailure), &dialog);
  stop->setObjectName("stopOnFailure");
  form->addRow(QString::fromUtf8(endurance_text::kCycles), cycles);
  form->addRow(QString::fromUtf8(endurance_text::kPause), pauseBox);
  form->addRow(stop);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // Cancel or closing the dialog starts nothing and saves nothing.
  if (dialog.exec() != QDialog::Accepted) return;
  EnduranceOptions options;
  options.cycles = cycles->value();
  options.pauseMs = pauseBox->value();
  options.stopOnFirstFailure = stop->isChecked();
  // Written only when the operator set it: an existing file stays as it is otherwise.
  if (options.pauseMs != pause)
    emulator_.RunUiHandler([&] { SaveEndurancePause(emulator_.State().SettingsPath, options.pauseMs); });
  // The options go to Start as the operator gave them, whether or not the pause was saved.
  Start(options);
}

QString EnduranceControl::Folder() const {
  const std::string& dir = journal_.Directory();
  // The journal's folder, or the settings folder when the journal has none.
  return QString::fromStdString(dir.empty() ? settingsFolder_ : dir);
}

void EnduranceControl::Start(EnduranceOptions options) {
  // A start while a run runs is ignored.
  if (Running()) return;
  // The period always comes from the check period, whatever the caller's options held.
  options.periodMs = std::int64_t{emulator_.State().CheckPeriodSec} * 1000;
  driver_ = std::make_unique<EnduranceDriver>(
      emulator_, journal_, options,
      EnduranceDriver::Hooks{
          [this](const CycleMeasure& c) {
            // For cycle 7 with PortLost the balloon reads the failure prefix, "7: " and the
            // port-lost words.
            balloons_.ShowBalloon(endurance_text::kFailurePrefix + std::to_string(c.number) + ": " +
                                      FailureBalloonText(c.verdict),
                                  emulator_text::kBalloonTitle);
          },
          [this](const CycleMeasure& c) {
            if (csv_) {
              csv_->write(QByteArray::fromStdString(FormatEnduranceCsvRow(c)));
              csv_->flush();  // a crash keeps every cycle ended so far
            }
            // The tray tip follows each ended cycle.
            tipSuffix_(driver_->StatusText());
          },
          [this] { QTimer::singleShot(0, parent_, [this] { Finish(); }); }});
  driver_->Start();
  // The file name comes from the run's start time, so it is taken only after the driver has
  // started.
  stem_ = QString::fromStdString(EnduranceFileStem(driver_->StartWallUs()));
  QDir().mkpath(Folder());
  csv_ = std::make_unique<QFile>(QDir(Folder()).filePath(stem_ + ".csv"));
  // A CSV that cannot be opened leaves the run going without one; Finish then names no CSV file in
  // the report.
  if (csv_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    csv_->write(QByteArray(kEnduranceCsvHeader) + '\n');
    csv_->flush();
  } else {
    csv_.reset();
  }
  // ReportPath is empty until this run's page is written.
  reportPath_.clear();
  tipSuffix_(driver_->StatusText());
  timer_.start();
  // The first tick runs at once rather than after 100 ms.
  OnTick();
}

void EnduranceControl::OnTick() {
  if (driver_ && driver_->Running()) driver_->Tick();
}

void EnduranceControl::Stop(const std::string& why) {
  if (!Running()) return;
  driver_->Stop(why);
  Finish();
}

void EnduranceControl::Finish() {
  // A second call, from the posted hook after Stop or the reverse, finds the timer stopped and
  // does nothing.
  if (!driver_ || !timer_.isActive()) return;
  timer_.stop();
  if (csv_) csv_->close();
  EnduranceReportData data = driver_->Report();
  // The CSV's name is taken while csv_ still shows whether the file was open.
  data.csvFileName = csv_ ? (stem_ + ".csv").toStdString() : std::string();
  csv_.reset();
  journal_.Flush();  // the sequence numbers the report names are in the journal's files
  const QString path = QDir(Folder()).filePath(stem_ + ".html");
  QSaveFile page(path);
  bool written = page.open(QIODevice::WriteOnly);
  if (written) {
    page.write(QByteArray::fromStdString(FormatEnduranceHtml(data)));
    // commit puts the page in place only when all of it was written; otherwise the path keeps what
    // it held and errorString says why.
    written = page.commit();
  }
  tipSuffix_("");  // the tip's line is for a run that runs
  if (written) {
    reportPath_ = path;
    balloons_.ShowBalloon(endurance_text::kReportWritten + QDir::toNativeSeparators(path).toStdString(),
                          emulator_text::kBalloonTitle);
  } else {
    balloons_.ShowBalloon(endurance_text::kReportFailed + page.errorString().toStdString(), emulator_text::kBalloonTitle);
  }
}
