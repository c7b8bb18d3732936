#pragma once
// The console of the command prompt the program was started from. The build picks the file for the
// platform: on POSIX nothing is needed (a program keeps its terminal); a Windows program of the
// window subsystem starts without a console, so started from a prompt it joins the prompt's: its
// output (--help, --version, the messages on standard error) appears there, and Ctrl+C there
// closes it (termination_signals.h). Streams the starter redirected stay where they are (the
// console launcher barrier-emulator.com hands its own over, and the program joins its console all
// the same, for Ctrl+C).
#include <string>

void UseStartingConsole();

// Shows the text of --help, --version or a mistake where the user sees it when the program has no
// stream to print it to: on Windows, started with neither a console nor redirected output (from
// Explorer or the Run box), in a message box. Nothing otherwise.
void ShowWhereNothingIsPrinted(const std::string& text);
