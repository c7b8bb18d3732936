// The emulator's desktop program: the schematic window over the emulator core (the parts are
// made and wired in app.cpp).
#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app.h"
#include "command_line.h"
#include "platform_choice.h"
#include "journal/journal.h"
#include "journal/journal_files.h"
#include "schematic_font.h"
#include "settings/settings_file.h"
#include "settings_command.h"
#include "sim_cable_signals.h"
#include "termination_signals.h"

int main(int argc, char** argv) {
  // --version, --help, --write-settings and mistakes end here: no display connection, no window.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLineOutcome command = ParseCommandLine(arguments);
  if (!command.writeSettingsPath.empty()) {
    const SettingsCommandOutcome written = WriteSettingsWithPort(command.writeSettingsPath, command.port);
    if (written.exitCode != 0) {
      const std::string program = QFileInfo(arguments.first()).fileName().toStdString();
      std::fprintf(stderr, "%s: %s\n", program.c_str(), written.error.c_str());
    }
    return written.exitCode;
  }
  if (!command.run) {
    std::fputs(command.output.c_str(), stdout);
    std::fputs(command.error.c_str(), stderr);
    return command.exitCode;
  }
  PreferXWaylandWhereAvailable(command.platformGiven);

  QApplication app(argc, argv);
  // Message boxes and balloons may be the only windows while the schematic is hidden in the tray;
  // closing them must not end the program. The window's close ends it.
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterSchematicFontFamily();

  // The journal outlives the window: the shutdown's last events are recorded too.
  SystemJournalClock journalClock;
  JournalOptions journalOptions;
  journalOptions.directory = JournalDirectory();
  Journal journal(journalOptions, journalClock);

  App program(BuildSettingsPath);
  program.SetJournal(&journal);
  MainWindow& window = program.Window();
  CloseOnTerminationSignals(&window, [&window] { window.CloseForSystem(); });
  ControlSimulatedCableBySignals(&window);
  program.Start();  // tray icon, start-up box, settings, timer, port: before the window shows
  if (!window.Closed()) {
    window.CentreOnScreen();
    window.show();
    QApplication::exec();
  }
  program.Shutdown();
  journal.Close();
  return 0;
}
