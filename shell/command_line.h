#pragma once
// The command line: --version, --help, --settings FILE, --write-settings FILE --port NAME and Qt's
// own platform options; anything else is refused. Parsed before the application object exists, so
// that --version, --help, --write-settings and a mistake print and end without connecting to a
// display or showing anything.
#include <QStringList>
#include <optional>
#include <string>

struct CommandLineOutcome {
  bool run = true;       // false: print and end with `exitCode`
  int exitCode = 0;      // 0 after --version and --help, 2 after a mistake
  std::string output;    // for standard output
  std::string error;     // for standard error
  bool platformGiven = false;  // -platform NAME: Qt's choice of windowing system is the user's
  // --write-settings FILE --port NAME (run is false): write FILE (see settings_command.h) and end.
  std::string writeSettingsPath = {};
  std::string port = {};
  // --settings FILE (run is true): the settings file to run on instead of the usual one; empty
  // without the option.
  std::string settingsPath = {};
  // --diagnose (run is false): write the self-check's report (self_check.h) and end.
  bool diagnose = false;
  // --endurance N: an endurance run of N cycles (0: until stopped) starts once the port is open.
  std::optional<long long> enduranceCycles = {};
  // --unattended: no start-up box, no chooser, boxes as balloons, a failed port tried again.
  bool unattended = false;
};

// Whose files and port names --help describes: the system the program runs on, by default (the
// tests read both on one system).
enum class HelpSystem { Linux, Windows };
#ifdef _WIN32
constexpr HelpSystem kThisSystem = HelpSystem::Windows;
#else
constexpr HelpSystem kThisSystem = HelpSystem::Linux;
#endif

// "1.4.0": the version --version prints.
std::string ProgramVersion();

// `arguments` as in argv, the program's path first.
CommandLineOutcome ParseCommandLine(const QStringList& arguments, HelpSystem system = kThisSystem);
