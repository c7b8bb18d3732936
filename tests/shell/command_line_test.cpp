// The command line: --version, --help, --write-settings, Qt's platform options, and mistakes
// (exit code 2).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "command_line.h"
#include "settings_command.h"

namespace {
// Puts a program path in front of the options because ParseCommandLine reads the whole argument
// list, program name first, so each test passes only the options themselves.
CommandLineOutcome Parse(QStringList arguments) {
  arguments.prepend("/usr/bin/barrier-emulator");
  return ParseCommandLine(arguments);
}

// Qt's own options must get through silently so the program still starts, whether the value is
// separate or joined with '=' and whether they use one dash or two; the empty list is the plain
// start.
TEST(CommandLine, NoArgumentsAndQtOptionsRunTheProgram) {
  const QStringList cases[] = {{}, {"-platform", "xcb"}, {"--platform", "wayland"}, {"-platform=offscreen"},
                               {"-display", ":3", "-reverse"}, {"-style", "fusion"}};
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CommandLineOutcome outcome = Parse(arguments);
    EXPECT_TRUE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
    // Joining the two streams checks in one assertion that nothing went to standard output or to
    // the error stream.
    EXPECT_EQ(outcome.output + outcome.error, "");
  }
  // Only -platform sets platformGiven; -display, which is also one of Qt's options, leaves it
  // false.
  EXPECT_TRUE(Parse({"-platform", "xcb"}).platformGiven);
  EXPECT_FALSE(Parse({"-display", ":3"}).platformGiven);
}

TEST(CommandLine, VersionPrintsTheProjectVersion) {
  // All three spellings print the name and the version to standard output, then stop with code 0
  // and no window. BARRIER_EMULATOR_VERSION is pasted into the expected text as an adjacent string
  // literal.
  for (const char* option : {"--version", "-v", "-version"}) {
    const CommandLineOutcome outcome = Parse({option});
    EXPECT_FALSE(outcome.run) << option;
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "barrier-emulator " BARRIER_EMULATOR_VERSION "\n");
    EXPECT_EQ(outcome.error, "");
  }
}

TEST(CommandLine, HelpSaysWhereSettingsAndPicturesAreLookedFor) {
  const CommandLineOutcome outcome = Parse({"--help"});
  EXPECT_FALSE(outcome.run);
  EXPECT_EQ(outcome.exitCode, 0);
  // Each entry is looked up as a substring, so the wording around it may change freely; the Linux
  // help must name the settings and picture folders, the dialout group and every option.
  for (const char* text : {"Usage: barrier-emulator", "--version", "settings.ini beside the executable",
                           "$XDG_CONFIG_HOME/barrier-emulator/settings.ini",
                           "~/.config/barrier-emulator/settings.ini", "pic/ in the current folder",
                           "pic/ beside the executable", "/usr/share", "dialout",
                           "--write-settings <FILE>", "--port <NAME>", "--settings <FILE>",
                           "one program per settings", "brings that program's window forward"})
    EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
  // platformpluginpath is one of Qt's options; its absence shows that the help lists only the
  // program's own options.
  EXPECT_EQ(outcome.output.find("platformpluginpath"), std::string::npos) << "Qt's options stay hidden";
}

// On Windows the help names Windows' folders and port names, and nothing of Linux's.
TEST(CommandLine, HelpOnWindowsNamesWindowsFoldersOnly) {
  // The second argument picks which system's help to build, whatever system runs the test. The
  // usage line keeps the executable's file name from argv[0], ".exe" included.
  const CommandLineOutcome outcome =
      ParseCommandLine({"C:/barrier-emulator/barrier-emulator.exe", "--help"}, HelpSystem::Windows);
  EXPECT_EQ(outcome.exitCode, 0);
  for (const char* text : {"Usage: barrier-emulator.exe", "%APPDATA%\\barrier-emulator\\settings.ini",
                           "settings.ini beside barrier-emulator.exe", "pic\\ beside the executable", "COM3, CNCA0",
                           "--settings <FILE>", "one program per settings"})
    EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
  // Linux-only fragments must be absent, down to "pic/" with a forward slash where Windows writes
  // "pic\".
  for (const char* other : {"XDG", "~/", "/usr", "dialout", "pic/", "/dev/"})
    EXPECT_EQ(outcome.output.find(other), std::string::npos) << other << "\n" << outcome.output;
}

// A terminal of 80 columns shows every line whole, on either system.
TEST(CommandLine, HelpFitsEightyColumns) {
  for (HelpSystem system : {HelpSystem::Linux, HelpSystem::Windows}) {
    // Width is counted in QString characters, which are UTF-16 units.
    const QStringList lines =
        QString::fromStdString(ParseCommandLine({"barrier-emulator", "--help"}, system).output).split('\n');
    // Requiring more than ten lines keeps the width check from passing on empty or truncated help.
    ASSERT_GT(lines.size(), 10);
    for (const QString& line : lines) EXPECT_LE(line.size(), 80) << line.toStdString();
  }
}

TEST(CommandLine, EnduranceAndUnattended) {
  // --endurance takes its count either as the next word or after '='. enduranceCycles is an
  // optional that stays empty when the option is absent, and unattended defaults to false.
  const CommandLineOutcome run = Parse({"--unattended", "--endurance", "25"});
  EXPECT_TRUE(run.run);
  EXPECT_TRUE(run.unattended);
  ASSERT_TRUE(run.enduranceCycles);
  EXPECT_EQ(*run.enduranceCycles, 25);
  EXPECT_EQ(*Parse({"--endurance=0"}).enduranceCycles, 0) << "until stopped";
  EXPECT_FALSE(Parse({}).enduranceCycles);
  EXPECT_FALSE(Parse({}).unattended);
  // Negative, non-numeric and empty values are refused, and so is a value as large as 2000000000.
  // Each ends with code 2 and the same message.
  for (const char* bad : {"-3", "x", "", "2000000000"}) {
    const CommandLineOutcome outcome = Parse({"--endurance", bad});
    EXPECT_FALSE(outcome.run) << bad;
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.error.find("--endurance needs a number of cycles from 0"), std::string::npos) << outcome.error;
  }
  const CommandLineOutcome help = Parse({"--help"});
  EXPECT_NE(help.output.find("--endurance <N>"), std::string::npos);
  EXPECT_NE(help.output.find("--unattended"), std::string::npos);
}

TEST(CommandLine, MistakesEndWithCodeTwoAndAClearMessage) {
  struct Case {
    QStringList arguments;
    const char* message;
  };
  // An unknown option is quoted without its dashes, and a bare word is not taken as a port.
  // --write-settings and --port need each other, empty file names are refused, and --settings may
  // appear once, never together with --write-settings.
  const Case cases[] = {
      {{"--frobnicate"}, "barrier-emulator: Unknown option 'frobnicate'."},
      {{"-x"}, "barrier-emulator: Unknown option 'x'."},
      {{"ttyUSB0"}, "barrier-emulator: unexpected argument 'ttyUSB0'"},
      {{"-platform"}, "barrier-emulator: Missing value after '-platform'."},
      {{"--write-settings", "s.ini"}, "barrier-emulator: --write-settings needs --port NAME"},
      {{"--port", "SIM"}, "barrier-emulator: --port goes with --write-settings FILE"},
      {{"--write-settings", "", "--port", "SIM"}, "barrier-emulator: --write-settings needs a file name"},
      {{"--write-settings"}, "barrier-emulator: Missing value after '--write-settings'."},
      {{"--settings"}, "barrier-emulator: Missing value after '--settings'."},
      {{"--settings", ""}, "barrier-emulator: --settings needs a file name"},
      {{"--settings", "a.ini", "--settings", "b.ini"}, "barrier-emulator: --settings names one file"},
      {{"--settings", "a.ini", "--write-settings", "b.ini", "--port", "SIM"},
       "barrier-emulator: --settings goes without --write-settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLineOutcome outcome = Parse(c.arguments);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.output, "");
    // rfind with a start of 0 only finds a match beginning at position 0, so this is a prefix
    // test: the message must open the error text, and more may follow it.
    EXPECT_EQ(outcome.error.rfind(c.message, 0), 0u) << outcome.error;
    EXPECT_NE(outcome.error.find("Try 'barrier-emulator --help'"), std::string::npos);
  }
}
TEST(CommandLine, SettingsNamesTheFileTheProgramRunsOn) {
  // One dash, two dashes and the '=' form are all accepted. A space inside the path survives, and
  // Qt options may follow.
  for (const QStringList& arguments : {QStringList{"--settings", "lane 1.ini"}, QStringList{"-settings", "lane 1.ini"},
                                       QStringList{"--settings=lane 1.ini", "-platform", "xcb"}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CommandLineOutcome outcome = Parse(arguments);
    EXPECT_TRUE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.settingsPath, "lane 1.ini");
    EXPECT_EQ(outcome.output + outcome.error, "");
  }
  // An empty settingsPath means no file was named on the command line.
  EXPECT_EQ(Parse({}).settingsPath, "");  // the usual file
}

TEST(CommandLine, WriteSettingsNamesTheFileAndThePortAndOpensNoWindow) {
  // The two options may come in either order and in any of the accepted spellings. run stays
  // false, so the program writes the file and opens no window.
  for (const QStringList& arguments : {QStringList{"--write-settings", "/tmp/a b.ini", "--port", "ttyUSB0"},
                                       QStringList{"--port=ttyUSB0", "-write-settings", "/tmp/a b.ini"}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CommandLineOutcome outcome = Parse(arguments);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.writeSettingsPath, "/tmp/a b.ini");
    EXPECT_EQ(outcome.port, "ttyUSB0");
    EXPECT_EQ(outcome.output + outcome.error, "");
  }
  EXPECT_EQ(Parse({}).writeSettingsPath, "");
}

// A settings file written by --write-settings, in a folder of its own.
class WriteSettings : public ::testing::Test {
 protected:
  // Each test writes settings.ini inside its own QTemporaryDir, which is removed together with the
  // fixture.
  std::string Path() const { return folder_.filePath("settings.ini").toStdString(); }
  QByteArray Content() const {
    QFile file(QString::fromStdString(Path()));
    // An unreadable file yields the marker "(missing)", so a comparison fails with a readable
    // value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }
  void Put(const QByteArray& content) {
    QFile file(QString::fromStdString(Path()));
    // A fatal assertion here returns from Put only, not from the test; Content's "(missing)"
    // marker then makes the later comparison fail.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QTemporaryDir folder_;
};

TEST_F(WriteSettings, ANewFileHoldsTheDefaultLinesWithTheGivenPort) {
  // The port " SIM \n" is stored trimmed as "PORT=SIM". A new file receives the full set of
  // default lines, each ending in CRLF.
  const SettingsCommandOutcome outcome = WriteSettingsWithPort(Path(), " SIM \n");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
  EXPECT_EQ(Content(), QByteArray("PORT=SIM\r\nRTS=1\r\nDTR=0\r\nTX_EN=0\r\nTX_CHAR=FE\r\nTX_INTERVAL=1000\r\n"
                                  "Check Period In Seconds=5\r\nCheck Interval In Seconds=1\r\n"
                                  "Author=\xC2\xE8\xF0\xE5\xEB\xE0\xED\r\n"
                                  "H-page=https://example.org/barrier-emulator\r\n"));
}

TEST_F(WriteSettings, AnExistingFileKeepsEveryLineButItsFirstPortLine) {
  struct Case {
    const char* name;
    QByteArray before;
    const char* port;
    QByteArray after;
  };
  // Only the first PORT line is replaced, whatever its letter case, and its key is written in
  // upper case. Later PORT lines and all other lines stay byte for byte. With no PORT line, one is
  // appended at the end. A Cyrillic port is stored as single bytes in Windows-1251.
  const Case cases[] = {
      {"first PORT line, any letter case", "TX_CHAR=AB\r\nport=SIM\r\nPORT=x\r\n", "ttyUSB0",
       "TX_CHAR=AB\r\nPORT=ttyUSB0\r\nPORT=x\r\n"},
      {"none: appended", "Check Period In Seconds=9\r\n", "rfc2217://127.0.0.1:2217",
       "Check Period In Seconds=9\r\nPORT=rfc2217://127.0.0.1:2217\r\n"},
      {"Cyrillic in Windows-1251", "PORT=SIM\r\n", "порт", "PORT=\xEF\xEE\xF0\xF2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.before);
    const SettingsCommandOutcome outcome = WriteSettingsWithPort(Path(), c.port);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
    EXPECT_EQ(Content(), c.after);
  }
}

TEST_F(WriteSettings, APortTheFileCannotHoldOrAFileThatFailsChangesNothing) {
  struct Case {
    std::string path;
    const char* port;
    int exitCode;
  };
  // The file is written first so that the final check can show that no failing call touched it.
  Put("PORT=SIM\r\n");
  // Code 2 is for a port the file cannot hold: blank after trimming, containing a line break, or
  // holding a character outside Windows-1251. Code 1 is for a path that cannot be written as a
  // file. Every failure carries an error text.
  const Case cases[] = {
      {Path(), "  ", 2},
      {Path(), "tty\nUSB0", 2},
      {Path(), "\xE2\x82\xAC\xE2\x98\x83", 2},  // the euro sign has a byte there, the snowman none
      {folder_.filePath("settings.ini/inside.ini").toStdString(), "SIM", 1},  // under a file
      {folder_.path().toStdString(), "SIM", 1},  // a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const SettingsCommandOutcome outcome = WriteSettingsWithPort(c.path, c.port);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_FALSE(outcome.error.empty());
  }
  EXPECT_EQ(Content(), "PORT=SIM\r\n");
}

TEST_F(WriteSettings, MissingFoldersAreMadeAsOnTheProgramsFirstStart) {
  // The folders config/barrier-emulator do not exist yet and are created; only the opening lines
  // are checked, since the full default content is covered above.
  const std::string nested = folder_.filePath("config/barrier-emulator/settings.ini").toStdString();
  const SettingsCommandOutcome outcome = WriteSettingsWithPort(nested, "SIM");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.error;
  QFile file(QString::fromStdString(nested));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("PORT=SIM\r\nRTS=1\r\n"));
}
}  // namespace

namespace {
TEST(CommandLine, DiagnoseWritesTheReportInsteadOfRunning) {
  // --diagnose stops the window from opening and may be combined with --settings. Combined with
  // --write-settings it is a mistake: exit code 2, and diagnose stays false.
  const CommandLineOutcome alone = Parse({"--diagnose"});
  EXPECT_FALSE(alone.run);
  EXPECT_TRUE(alone.diagnose);
  EXPECT_EQ(alone.settingsPath, "");
  const CommandLineOutcome withSettings = Parse({"--diagnose", "--settings", "lane2.ini"});
  EXPECT_TRUE(withSettings.diagnose);
  EXPECT_EQ(withSettings.settingsPath, "lane2.ini") << "the report reads that bench's port";
  const CommandLineOutcome mistake = Parse({"--diagnose", "--write-settings", "s.ini", "--port", "SIM"});
  EXPECT_FALSE(mistake.diagnose);
  EXPECT_EQ(mistake.exitCode, 2);
}
}  // namespace
