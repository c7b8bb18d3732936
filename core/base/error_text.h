#pragma once
// Texts of the standard error box.
#include <string>

// The error's text with a full stop appended when its last character sorts after ".".
// (An empty text stays empty; a text ending in "!" or "," keeps its ending.)
std::string ErrorBoxText(const std::string& errorText);

// The program's title: the executable's file name up to its first full stop, every character
// after the first in lower case ("barrier-emulator" -> "Barrier-emulator" keeps its first
// character as it is).
std::string ProgramTitle(const std::string& executableFileName);
