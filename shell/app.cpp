#include "app.h"

#include <QTimer>
#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>

#include "base/error_text.h"
#include "emulator/emulator_texts.h"
#include "journal/journal.h"
#include "ports/open_failure_details.h"
#include "ports/create_serial_port.h"
#include "endurance_control.h"
#include "system_ports.h"

namespace {
// How often an unattended bench tries a port that would not open.
constexpr int kPortRetryMs = 5000;
}

App::App(std::function<std::string()> settingsPath)
    : poster_(&window_),
      pacedTray_(tray_, clock_,
                 [this](int delayMs, std::function<void()> fire) {
                   QTimer::singleShot(delayMs, &window_, std::move(fire));
                 }) {
  // The icon lives as a child of the window; what the operator does to it reaches the window.
  TrayIconInit(&window_, [this](TrayEvent event) { window_.OnTrayActivated(event); });
  TraySetHostListener([this](bool present) { window_.OnTrayHostChanged(present); });
  settingsFolder_ = QFileInfo(QString::fromStdString(settingsPath())).absolutePath().toStdString();
  SystemPorts ports = MakeSystemPorts();
  returns_ = ports.returns;
  emulator_ = std::make_unique<Emulator>(EmulatorPlatform{
      window_, prompts_, tipTray_, checkTimer_, timerService_, clock_,
      [this] { return CreateSerialPort(poster_, returns_); }, std::move(settingsPath), poster_,
      OpenFailureDetails});
  window_.Attach(*emulator_, pacedTray_);
  // The port dialog offers the ports this machine has, with what keeps this user from one.
  window_.SetPortLister(std::move(ports.list));
  window_.SetPortNote(std::move(ports.noteFor));
  portRetry_.setInterval(kPortRetryMs);
  QObject::connect(&portRetry_, &QTimer::timeout, [this] {
    const EmulatorState& s = emulator_->State();
    if (s.Port && s.Port->IsOpen()) {
      portRetry_.stop();
      return;
    }
    emulator_->RunUiHandler([this] { emulator_->OpenPort(); });
  });
}

App::~App() {
  if (journal_ != nullptr) journal_->SetOnNotice(nullptr);  // waits for a notice on its way
  Shutdown();
  endurance_.reset();
  TraySetHostListener(nullptr);
  TrayIconSet(TrayAction::Remove);
}

void App::SetJournal(Journal* journal) {
  if (journal_ != nullptr) journal_->SetOnNotice(nullptr);
  journal_ = journal;
  emulator_->SetEvents(journal);
  window_.SetJournal(journal);
  endurance_.reset();
  window_.SetEnduranceHandler(nullptr);
  if (journal != nullptr) {
    endurance_ = std::make_unique<EnduranceControl>(
        *emulator_, *journal, pacedTray_, &window_,
        [this](const std::string& line) {
          tipTray_.SetSuffix(line);
          window_.SetRunLine(QString::fromStdString(line));
        },
        settingsFolder_);
    window_.SetEnduranceHandler([this] {
      if (endurance_->Running())
        endurance_->Stop("stopped by the operator");
      else
        endurance_->AskAndStart(&window_);
    });
  }
  // A journal that cannot reach the disk is told whether the timeline is open or not: on
  // standard error at once (from the journal's writer thread), and in a balloon.
  if (journal != nullptr)
    journal->SetOnNotice([this, title = ProgramTitle(QCoreApplication::applicationFilePath().toStdString())](const JournalProblem& problem) {
      const std::string text = problem.Text();
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
      poster_.Post([this, text] { pacedTray_.ShowBalloon(text, emulator_text::kBalloonTitle); });
    });
}

void App::SetLaneLabel(const QString& label) {
  emulator_->State().LaneLabel = label.toStdString();
  window_.SetLaneLabel(label);
}

void App::Start() {
  {
    // The window is hidden all through the start-up: the pictures it loads shape it once.
    window_.HoldWindowShape(true);
    struct Release {
      MainWindow& window;
      ~Release() { window.HoldWindowShape(false); }
    } release{window_};
    emulator_->Start();
  }
  window_.ShowLaneInTitles();
  const EmulatorState& s = emulator_->State();
  if (prompts_.Unattended() && !(s.Port && s.Port->IsOpen())) portRetry_.start();
}

void App::StartEndurance(std::int64_t cycles) {
  if (!endurance_) return;
  EnduranceOptions options;
  options.cycles = cycles;
  options.pauseMs = endurance_->PauseFromSettings();
  endurance_->Start(options);
}

void App::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  portRetry_.stop();
  // In order: the run ends and its report is written while the journal and the port are there.
  if (endurance_) endurance_->Stop("the program closed");
  emulator_->Shutdown();
}
