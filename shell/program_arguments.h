#pragma once
// The program's command line as text, the program's path first. The build picks the file:
//   program_arguments_linux.cpp    argv in the locale's encoding
//   program_arguments_windows.cpp  the wide command line, so that a path in any letters arrives
//                                  whole whatever the ANSI code page (argv holds it in that code
//                                  page: "C:\Барьер" becomes "C:\??????" under 1252)
#include <QStringList>

QStringList ProgramArguments(int argc, char** argv);
