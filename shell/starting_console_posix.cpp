/*
 * POSIX needs neither call: the program keeps its terminal, so both do nothing.
 */
#include "starting_console.h"

void UseStartingConsole() {}

void ShowWhereNothingIsPrinted(const std::string&) {}
