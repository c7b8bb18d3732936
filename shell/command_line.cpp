#include "command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "help_text.h"

namespace {
// Options QGuiApplication takes out of argv itself; accepted here so they reach it.
const char* const kQtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme",
                                           "plugin", "qwindowgeometry", "qwindowicon",
                                           "qwindowtitle", "display", "geometry", "style",
                                           "stylesheet", "session", "title", "icon", "name"};
const char* const kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// Every line of the help fits a terminal of 80 columns (Qt wraps the options' lines itself); the
// platform's own parts are in help_text_*.cpp.
QString Description() {
  return QString::fromUtf8(
             "A test bench for a road barrier driven through the modem-control lines of a\n"
             "serial port.\n"
             "\n") +
         QString::fromUtf8(kHelpPlaces) +
         QString::fromUtf8(
             "\n"
             "--settings FILE runs on the settings file FILE instead (created with the\n"
             "defaults when missing), with a journal of its own: one program per settings\n"
             "file, one settings file per bench. Starting the program again on a file it\n"
             "already runs on brings that program's window forward (also out of the tray)\n"
             "and ends at once with status 0.\n"
             "\n"
             "--write-settings FILE --port NAME writes FILE with the default settings and\n"
             "the port NAME; when FILE exists, only its PORT line changes. No window opens.\n") +
         QString::fromUtf8(kHelpPortNames);
}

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

  Parser() {
    // Qt's options are single-dash words ("-platform xcb"); ours work with one dash or two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(Description());
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(writeSettings);
    parser.addOption(port);
    parser.addOption(settings);
    parser.addOption(diagnose);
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

std::string ProgramNameOf(const QStringList& arguments) {
  return arguments.isEmpty() ? std::string("barrier-emulator")
                             : QFileInfo(arguments.first()).fileName().toStdString();
}
}  // namespace

std::string ProgramVersion() { return BARRIER_EMULATOR_VERSION; }

CommandLineOutcome ParseCommandLine(const QStringList& arguments) {
  Parser p;
  CommandLineOutcome outcome;
  const std::string program = ProgramNameOf(arguments);
  const std::string tryHelp = "Try '" + program + " --help' for more information.\n";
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
  const char* mistake = nullptr;
  if (writeSettings && !p.parser.isSet(p.port)) mistake = "--write-settings needs --port NAME";
  if (!writeSettings && p.parser.isSet(p.port)) mistake = "--port goes with --write-settings FILE";
  if (writeSettings && p.parser.value(p.writeSettings).isEmpty()) mistake = "--write-settings needs a file name";
  const bool settings = p.parser.isSet(p.settings);
  if (settings && p.parser.value(p.settings).isEmpty()) mistake = "--settings needs a file name";
  if (p.parser.values(p.settings).size() > 1) mistake = "--settings names one file";
  if (settings && writeSettings) mistake = "--settings goes without --write-settings (which names its own FILE)";
  if (writeSettings && p.parser.isSet(p.diagnose)) mistake = "--diagnose goes without --write-settings";
  if (mistake != nullptr) {
    outcome = {false, 2, {}, program + ": " + mistake + "\n" + tryHelp};
    return outcome;
  }
  if (p.parser.isSet(p.help)) {
    // Qt names the program only once an application object exists: the usage line is ours.
    QString help = p.parser.helpText();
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
  outcome.platformGiven = p.parser.isSet(QStringLiteral("platform"));
  return outcome;
}
