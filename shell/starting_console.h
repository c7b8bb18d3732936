#pragma once
// The console of the command prompt the program was started from. The build picks the file for the
// platform: on POSIX nothing is needed (a program keeps its terminal); a Windows program of the
// window subsystem starts without a console, so started from a prompt it joins the prompt's: its
// output (--help, --version, the messages on standard error) appears there, and Ctrl+C there
// closes it (termination_signals.h). Streams the starter redirected stay where they are.
void UseStartingConsole();
