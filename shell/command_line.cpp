/*
 * Turns the argument list into a CommandLineOutcome: whether to run, an exit status, the text to
 * print or the error text, and the paths, port, cycle count and flags that a run uses. A Parser
 * object registers the program's options and also Qt's own options, hidden from the help, so that
 * arguments meant for QGuiApplication are accepted. ParseCommandLine rejects parse errors and
 * positional arguments with status 2, then checks how the options combine, then picks one outcome
 * in this order: help, version, writing settings, diagnosing, running. The help's description
 * depends on the system the caller passes.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>


namespace {
// Options QGuiApplication takes out of argv itself; accepted here so they reach it.
const char* const kQtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme",
                                           "plugin", "qwindowgeometry", "qwindowicon",
                                           "qwindowtitle", "display", "geometry", "style",
                                           "stylesheet", "session", "title", "icon", "name"};
// Qt's options that take no value, registered the same way but without a value name.
const char* const kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// The help's description: where the files are looked for and what a port is called differ per
// system. Every line fits a terminal of 80 columns (Qt wraps the options' lines itself).
const char* const kIntroduction =
    "A test bench for a road barrier driven through the modem-control lines of a\n"
    "serial port.\n\n";
const char* const kLinuxFiles =
    "Settings: settings.ini beside the executable when one exists there or that\n"
    "folder is writable and not under /usr (a portable folder, the build tree);\n"
    "otherwise $XDG_CONFIG_HOME/barrier-emulator/settings.ini\n"
    "(~/.config/barrier-emulator/settings.ini), created with the defaults on the\n"
    "first start.\n"
    "Pictures: pic/ in the current folder, then pic/ beside the executable, then\n"
    "barrier-emulator/pic/ in the data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS:\n"
    "~/.local/share, /usr/local/share, /usr/share).\n"
    "A serial port needs read and write access: usually membership of the group\n"
    "dialout (sudo usermod -aG dialout $USER, then log in again).\n\n";
const char* const kWindowsFiles =
    "Settings: settings.ini beside barrier-emulator.exe when one exists there or\n"
    "that folder is writable (the portable folder); otherwise\n"
    "%APPDATA%\\barrier-emulator\\settings.ini (the installed program), created with\n"
    "the defaults on the first start.\n"
    "Journal: %LOCALAPPDATA%\\barrier-emulator\\.\n"
    "Pictures: pic\\ in the current folder, then pic\\ beside the executable, then\n"
    "barrier-emulator\\pic\\ in %LOCALAPPDATA% and %PROGRAMDATA%.\n\n";
// The 5 seconds stated here is kPortRetryMs in app.cpp.
const char* const kOptions =
    "--settings FILE runs on the settings file FILE instead (created with the\n"
    "defaults when missing), with a journal of its own: one program per settings\n"
    "file, one settings file per bench. Starting the program again on a file it\n"
    "already runs on brings that program's window forward (also out of the tray)\n"
    "and ends at once with status 0.\n\n"
    "--endurance N starts an endurance run of N automatic cycles (0: until\n"
    "stopped) at start-up, with the pause between cycles of ENDURANCE_PAUSE_MS\n"
    "(else the check period); its report (HTML and CSV) is written beside the\n"
    "journal when it ends or the program closes.\n"
    "--unattended starts without the start-up box and without the port chooser,\n"
    "shows boxes as balloons, and tries a port that would not open again every\n"
    "5 seconds: for a bench started by the desktop's autostart or a service\n"
    "manager.\n\n"
    "--write-settings FILE --port NAME writes FILE with the default settings and\n"
    "the port NAME; when FILE exists, only its PORT line changes. No window opens.\n";
const char* const kLinuxPorts =
    "NAME: COMn, a device path such as /dev/ttyUSB0, ttyUSB0, SIM for the simulated\n"
    "barrier, rfc2217://HOST:PORT.";
const char* const kWindowsPorts =
    "NAME: COM3, CNCA0 or any other name Windows gives a serial port, \\\\.\\COM3, SIM\n"
    "for the simulated barrier, rfc2217://HOST:PORT.";

// Joins the introduction, the chosen system's files text, the shared options and the same system's
// port names; each piece but the last ends with a blank line.
QString Description(HelpSystem system) {
  const bool windows = system == HelpSystem::Windows;
  return QString::fromUtf8(kIntroduction) + QString::fromUtf8(windows ? kWindowsFiles : kLinuxFiles) +
         QString::fromUtf8(kOptions) + QString::fromUtf8(windows ? kWindowsPorts : kLinuxPorts);
}

// The options are members because isSet and value are later asked with these same objects;
// addOption is given each of them once.
struct Parser {
  QCommandLineParser parser;
  QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
  QCommandLineOption version{{"v", "version"}, "Show the version and exit."};
  QCommandLineOption writeSettings{"write-settings", "Write the settings file FILE (needs --port) and exit.",
                                   "FILE"};
  QCommandLineOption port{"port", "The port --write-settings writes into FILE.", "NAME"};
  QCommandLineOption settings{"settings", "Run on the settings file FILE instead of the usual one.", "FILE"};
  QCommandLineOption diagnose{"diagnose",
                              "Write a self-check report (the system, the serial ports, ten seconds of\n"
                              "the settings' port's line events) into the journal's folder and exit."};
  QCommandLineOption endurance{"endurance", "Start an endurance run of N cycles (0: until stopped).", "N"};
  QCommandLineOption unattended{"unattended", "No start-up box, no chooser; retry a port that fails to open."};

  explicit Parser(HelpSystem system) {
    // Qt's options are single-dash words ("-platform xcb"); ours work with one dash or two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(Description(system));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(writeSettings);
    parser.addOption(port);
    parser.addOption(settings);
    parser.addOption(diagnose);
    parser.addOption(endurance);
    parser.addOption(unattended);
    // Giving these a value name makes "-platform xcb" take xcb as its value; otherwise xcb would
    // be left as a positional argument and rejected below.
    for (const char* name : kQtOptionsWithValue) {
      QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
      option.setFlags(QCommandLineOption::HiddenFromHelp);
      parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
      QCommandLineOption option(QString::fromLatin1(name));
      option.setFlags(QCommandLineOption::HiddenFromHelp);
      parser.addOption(option);
    }
  }
};

// For example, "/usr/bin/barrier-emulator" gives "barrier-emulator"; an empty list falls back to
// that fixed name.
std::string ProgramNameOf(const QStringList& arguments) {
  return arguments.isEmpty() ? std::string("barrier-emulator")
                             : QFileInfo(arguments.first()).fileName().toStdString();
}
}  // namespace

// BARRIER_EMULATOR_VERSION is a string literal, since it is also joined to another literal in the
// version output below.
std::string ProgramVersion() { return BARRIER_EMULATOR_VERSION; }

CommandLineOutcome ParseCommandLine(const QStringList& arguments, HelpSystem system) {
  Parser p(system);
  CommandLineOutcome outcome;
  const std::string program = ProgramNameOf(arguments);
  const std::string tryHelp = "Try '" + program + " --help' for more information.\n";
  // parse fails on an unknown option or an option missing its value; the status is 2 and Qt's
  // error text is shown.
  if (!p.parser.parse(arguments)) {
    outcome = {false, 2, {}, program + ": " + p.parser.errorText().toStdString() + "\n" + tryHelp};
    return outcome;
  }
  if (!p.parser.positionalArguments().isEmpty()) {
    outcome = {false, 2, {},
               program + ": unexpected argument '" + p.parser.positionalArguments().first().toStdString() +
                   "'\n" + tryHelp};
    return outcome;
  }
  const bool writeSettings = p.parser.isSet(p.writeSettings);
  // Each later check overwrites mistake, so only the last failing one is reported. For example,
  // "--write-settings a --settings b" without --port is first caught for the missing port, then
  // overwritten by the --settings clash.
  const char* mistake = nullptr;
  if (writeSettings && !p.parser.isSet(p.port)) mistake = "--write-settings needs --port NAME";
  if (!writeSettings && p.parser.isSet(p.port)) mistake = "--port goes with --write-settings FILE";
  if (writeSettings && p.parser.value(p.writeSettings).isEmpty()) mistake = "--write-settings needs a file name";
  const bool settings = p.parser.isSet(p.settings);
  if (settings && p.parser.value(p.settings).isEmpty()) mistake = "--settings needs a file name";
  // value returns only the last occurrence, so a repeated --settings is caught by counting values.
  if (p.parser.values(p.settings).size() > 1) mistake = "--settings names one file";
  if (settings && writeSettings) mistake = "--settings goes without --write-settings (which names its own FILE)";
  if (writeSettings && p.parser.isSet(p.diagnose)) mistake = "--diagnose goes without --write-settings";
  // -1 stands for no --endurance; only values from 0 up reach the outcome at the end.
  long long cycles = -1;
  if (p.parser.isSet(p.endurance)) {
    bool ok = false;
    cycles = p.parser.value(p.endurance).toLongLong(&ok);
    // For example, "abc", "-3" and "2000000000" all fail, while "0" asks for a run until stopped.
    if (!ok || cycles < 0 || cycles > 1'000'000'000) mistake = "--endurance needs a number of cycles from 0";
    // Checked after the number, so this message replaces a bad-number message.
    if (writeSettings) mistake = "--endurance goes without --write-settings";
  }
  if (mistake != nullptr) {
    outcome = {false, 2, {}, program + ": " + mistake + "\n" + tryHelp};
    return outcome;
  }
  // Help is chosen only after every check has passed, and it wins over version and all the others.
  if (p.parser.isSet(p.help)) {
    // Qt names the program only once an application object exists: the usage line is ours.
    QString help = p.parser.helpText();
    // Qt's first help line is replaced up to its first newline, which is kept, by a usage line
    // that names the program.
    help = QStringLiteral("Usage: %1 [options]").arg(QString::fromStdString(program)) +
           help.mid(help.indexOf('\n'));
    outcome = {false, 0, help.toStdString(), {}};
  } else if (p.parser.isSet(p.version)) {
    outcome = {false, 0, program + " " BARRIER_EMULATOR_VERSION "\n", {}};
  } else if (writeSettings) {
    outcome.run = false;
    outcome.writeSettingsPath = p.parser.value(p.writeSettings).toStdString();
    outcome.port = p.parser.value(p.port).toStdString();
  } else if (p.parser.isSet(p.diagnose)) {
    outcome.run = false;
    outcome.diagnose = true;
    if (settings) outcome.settingsPath = p.parser.value(p.settings).toStdString();
  } else if (settings) {
    outcome.settingsPath = p.parser.value(p.settings).toStdString();
  }
  // These are set after the branches, so they are recorded whichever branch was taken.
  if (cycles >= 0) outcome.enduranceCycles = cycles;
  outcome.unattended = p.parser.isSet(p.unattended);
  // The hidden platform option is looked up by name, as Parser registered it.
  outcome.platformGiven = p.parser.isSet(QStringLiteral("platform"));
  return outcome;
}
