#pragma once
// The parts of --help that differ between the platforms, each line within 80 columns. The build
// picks the file:
//   help_text_linux.cpp    the XDG folders, /dev names, the group dialout
//   help_text_windows.cpp  the folder beside the executable, %APPDATA%, %LOCALAPPDATA%, COM names

// Where the settings, the journal and the pictures are, and what a serial port needs; ends in a
// line feed.
extern const char* const kHelpPlaces;
// The port names --port takes: "NAME: ...", no line feed at its end.
extern const char* const kHelpPortNames;
