#pragma once
// `barrier-emulator --write-settings FILE --port NAME`: the one way scripts and the README make a
// settings file, so that its default lines live in the program alone (DefaultSettingsLines). A
// missing FILE is written with the default lines and PORT=NAME, its folders made as needed; an
// existing one keeps every line and gets only its first PORT line replaced (or one appended), as
// the port dialog would. The
// port never passes through the default COM1 on the way: a script that names a safe port never
// leaves a file behind that opens the machine's first serial port.
#include <string>

struct SettingsCommandOutcome {
  int exitCode = 0;   // 0 written; 2 a port name the file cannot hold; 1 the file failed
  std::string error;  // for standard error, without the program's name
};

// `port` is UTF-8, as given on the command line; the file holds it in Windows-1251, trimmed of
// blanks and control characters at both ends.
SettingsCommandOutcome WriteSettingsWithPort(const std::string& path, const std::string& port);
