// The emulator's desktop program: the schematic window over the emulator core (the parts are
// made and wired in app.cpp).
#include <QApplication>
#include <QFileInfo>
#include <chrono>
#include <cstdio>

#include "app.h"
#include "base/errors.h"
#include "command_line.h"
#include "display_check.h"
#include "journal_folder.h"
#include "lane_slot.h"
#include "platform_choice.h"
#include "program_arguments.h"
#include "qt_ui_timer.h"
#include "qt_translations.h"
#include "journal/journal.h"
#include "journal/journal_files.h"
#include "schematic_font.h"
#include "self_check.h"
#include "settings/settings_file.h"
#include "settings_command.h"
#include "sim_cable_signals.h"
#include "single_instance.h"
#include "starting_console.h"
#include "termination_signals.h"

namespace {
// How long a second start waits for the program already running on its settings file to answer
// (it may be starting or ending) before it gives up.
constexpr std::chrono::seconds kPatienceWithTheRunningProgram{10};
}  // namespace

int main(int argc, char** argv) {
  UseStartingConsole();
  // --version, --help, --write-settings and mistakes end here: no display connection, no window.
  const QStringList arguments = ProgramArguments(argc, argv);
  const CommandLineOutcome command = ParseCommandLine(arguments);
  const std::string programName = QFileInfo(arguments.first()).fileName().toStdString();
  if (!command.writeSettingsPath.empty()) {
    const SettingsCommandOutcome written = WriteSettingsWithPort(command.writeSettingsPath, command.port);
    if (written.exitCode != 0) std::fprintf(stderr, "%s: %s\n", programName.c_str(), written.error.c_str());
    return written.exitCode;
  }
  // Absolute: the program reads and saves the file by this name for as long as it runs.
  const auto settingsPathFor = [&command](const std::string& defaultSettings) {
    return command.settingsPath.empty()
               ? defaultSettings
               : QFileInfo(QString::fromStdString(command.settingsPath)).absoluteFilePath().toStdString();
  };
  const auto journalFolderFor = [](const QString& canonicalSettings, const std::string& defaultSettings) {
    return JournalFolderFor(JournalDirectory(), canonicalSettings,
                            CanonicalSettingsPath(QString::fromStdString(defaultSettings)));
  };
  if (command.diagnose) {
    const std::string defaultSettings = BuildSettingsPath();
    const std::string settingsPath = settingsPathFor(defaultSettings);
    const std::string journalFolder =
        journalFolderFor(CanonicalSettingsPath(QString::fromStdString(settingsPath)), defaultSettings);
    const std::string report = SelfCheckReport({settingsPath, journalFolder}, kSelfCheckWatch);
    std::fputs(report.c_str(), stdout);
    std::string written;
    const int status = WriteSelfCheckReport(report, journalFolder, written);
    std::fprintf(status == 0 ? stdout : stderr, "%s\n", written.c_str());
    ShowWhereNothingIsPrinted(written);
    return status;
  }
  if (!command.run) {
    std::fputs(command.output.c_str(), stdout);
    std::fputs(command.error.c_str(), stderr);
    ShowWhereNothingIsPrinted(command.output + command.error);
    return command.exitCode;
  }
  if (const std::string missing = MissingDisplayHere(command.platformGiven); !missing.empty()) {
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), missing.c_str());
    return 1;
  }
  PreferXWaylandWhereAvailable(command.platformGiven);

  SayPlainlyWhenNoDisplayConnects(programName);
  QApplication app(argc, argv);
  StopWatchingForNoDisplay();
  InstallQtTranslations();
  // Message boxes and balloons may be the only windows while the schematic is hidden in the tray;
  // closing them must not end the program. The window's close ends it.
  QApplication::setQuitOnLastWindowClosed(false);

  // One program per settings file: a start on a file a program already runs on brings that
  // program's window forward and ends here, before a port is opened or anything is written.
  const std::string defaultSettings = BuildSettingsPath();
  const std::string settingsPath = settingsPathFor(defaultSettings);
  const QString canonicalSettings = CanonicalSettingsPath(QString::fromStdString(settingsPath));
  // The lock is keyed on the file itself, so that the file must be there: made now with its
  // defaults when missing, as the start-up would make it (a failure is the start-up's to report).
  try {
    CreateDefaultSettingsIfMissing(settingsPath);
  } catch (const FileError&) {
  }
  // Keyed on the file's canonical path, not its number: every save renames a new file into place,
  // so the number a second start reads is not the one the running program started on.
  SingleInstance instance(InstanceKey(canonicalSettings, CurrentUserName()), InstanceFolder());
  switch (instance.ClaimOrForward(kPatienceWithTheRunningProgram)) {
    case SingleInstance::Claim::First:
      break;
    case SingleInstance::Claim::Forwarded:
      return 0;
    case SingleInstance::Claim::NoAnswer:
      std::fprintf(stderr, "%s: a program already runs on %s and does not answer\n", programName.c_str(),
                   qPrintable(canonicalSettings));
      return 1;
    case SingleInstance::Claim::Unguarded:
      if (instance.LockPath().isEmpty())
        std::fprintf(stderr,
                     "%s: no folder of this user's alone for the lock (another user's is in the way): runs "
                     "without checking for another program on %s\n",
                     programName.c_str(), qPrintable(canonicalSettings));
      else
        std::fprintf(stderr, "%s: cannot lock %s: runs without checking for another program on %s\n",
                     programName.c_str(), qPrintable(instance.LockPath()), qPrintable(canonicalSettings));
      break;
  }
  RegisterSchematicFontFamily();

  // The journal outlives the window: the shutdown's last events are recorded too.
  SystemJournalClock journalClock;
  QtUiTimer journalSettleTimer;  // the end of a cycle's settle window: its verdict
  JournalOptions journalOptions;
  journalOptions.settleTimer = &journalSettleTimer;
  journalOptions.directory = journalFolderFor(canonicalSettings, defaultSettings);
  Journal journal(journalOptions, journalClock);

  App program([settingsPath] { return settingsPath; });
  // Lanes side by side: each window names its settings file, and opens beside the others.
  if (!command.settingsPath.empty()) program.SetLaneLabel(QFileInfo(QString::fromStdString(settingsPath)).fileName());
  LaneSlot lane(InstanceFolder());
  program.SetJournal(&journal);
  program.SetUnattended(command.unattended);
  MainWindow& window = program.Window();
  instance.SetOnShowRequest([&window] { window.BringForward(); });
  // After the window has closed: a start from now on waits for the lock, and runs once this
  // program has ended.
  auto finish = [&instance, &program, &journal] {
    instance.StopAnswering();
    program.Shutdown();
    journal.Close();
  };
  CloseOnTerminationSignals(&window, [&window] { window.CloseForSystem(); }, finish);
  ControlSimulatedCableBySignals(&window);
  program.Start();  // tray icon, start-up box, settings, timer, port: before the window shows
  if (command.enduranceCycles && !window.Closed()) program.StartEndurance(*command.enduranceCycles);
  if (!window.Closed()) {
    window.PlaceForLane(lane.Index());
    window.show();
    QApplication::exec();
  }
  finish();
  return 0;
}
