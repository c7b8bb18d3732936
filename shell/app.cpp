#include "app.h"

#include <QTimer>
#include <cstdio>

#include <QCoreApplication>

#include "base/error_text.h"
#include "emulator/emulator_texts.h"
#include "journal/journal.h"
#include "ports/open_failure_details.h"
#include "ports/create_serial_port.h"
#include "system_ports.h"

App::App(std::function<std::string()> settingsPath)
    : poster_(&window_),
      pacedTray_(tray_, clock_,
                 [this](int delayMs, std::function<void()> fire) {
                   QTimer::singleShot(delayMs, &window_, std::move(fire));
                 }) {
  // The icon lives as a child of the window; what the operator does to it reaches the window.
  TrayIconInit(&window_, [this](TrayEvent event) { window_.OnTrayActivated(event); });
  TraySetHostListener([this](bool present) { window_.OnTrayHostChanged(present); });
  SystemPorts ports = MakeSystemPorts();
  returns_ = ports.returns;
  emulator_ = std::make_unique<Emulator>(EmulatorPlatform{
      window_, window_, pacedTray_, checkTimer_, timerService_, clock_,
      [this] { return CreateSerialPort(poster_, returns_); }, std::move(settingsPath), poster_,
      OpenFailureDetails});
  window_.Attach(*emulator_, pacedTray_);
  // The port dialog offers the ports this machine has, with what keeps this user from one.
  window_.SetPortLister(std::move(ports.list));
  window_.SetPortNote(std::move(ports.noteFor));
}

App::~App() {
  if (journal_ != nullptr) journal_->SetOnNotice(nullptr);  // waits for a notice on its way
  Shutdown();
  TraySetHostListener(nullptr);
  TrayIconSet(TrayAction::Remove);
}

void App::SetJournal(Journal* journal) {
  if (journal_ != nullptr) journal_->SetOnNotice(nullptr);
  journal_ = journal;
  emulator_->SetEvents(journal);
  window_.SetJournal(journal);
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
  emulator_->Start();
  window_.ShowLaneInTitles();
}

void App::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  emulator_->Shutdown();
}
