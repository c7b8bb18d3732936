// The command line: --version, --help, Qt's platform options, and mistakes (exit code 2).
#include <gtest/gtest.h>

#include "command_line.h"

namespace {
CommandLineOutcome Parse(QStringList arguments) {
  arguments.prepend("/usr/bin/barrier-emulator");
  return ParseCommandLine(arguments);
}

TEST(CommandLine, NoArgumentsAndQtOptionsRunTheProgram) {
  const QStringList cases[] = {{}, {"-platform", "xcb"}, {"--platform", "wayland"}, {"-platform=offscreen"},
                               {"-display", ":3", "-reverse"}, {"-style", "fusion"}};
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CommandLineOutcome outcome = Parse(arguments);
    EXPECT_TRUE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output + outcome.error, "");
  }
  EXPECT_TRUE(Parse({"-platform", "xcb"}).platformGiven);
  EXPECT_FALSE(Parse({"-display", ":3"}).platformGiven);
}

TEST(CommandLine, VersionPrintsTheProjectVersion) {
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
  for (const char* text : {"Usage: barrier-emulator", "--version", "settings.ini beside the executable",
                           "$XDG_CONFIG_HOME/barrier-emulator/settings.ini",
                           "~/.config/barrier-emulator/settings.ini", "pic/ in the current folder",
                           "pic/ beside the executable", "/usr/share", "dialout"})
    EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
  EXPECT_EQ(outcome.output.find("platformpluginpath"), std::string::npos) << "Qt's options stay hidden";
}

TEST(CommandLine, MistakesEndWithCodeTwoAndAClearMessage) {
  struct Case {
    QStringList arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "barrier-emulator: Unknown option 'frobnicate'."},
      {{"-x"}, "barrier-emulator: Unknown option 'x'."},
      {{"ttyUSB0"}, "barrier-emulator: unexpected argument 'ttyUSB0'"},
      {{"-platform"}, "barrier-emulator: Missing value after '-platform'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLineOutcome outcome = Parse(c.arguments);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.error.rfind(c.message, 0), 0u) << outcome.error;
    EXPECT_NE(outcome.error.find("Try 'barrier-emulator --help'"), std::string::npos);
  }
}
}  // namespace
