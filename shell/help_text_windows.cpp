/*
 * The Windows text for --help: where settings, the journal and pictures are, and the port names
 * --port takes.
 */
#include "help_text.h"

// Each doubled backslash in the source prints as one.
const char* const kHelpPlaces =
    "Settings: settings.ini beside barrier-emulator.exe when one exists there or\n"
    "that folder is writable (the portable folder); otherwise\n"
    "%APPDATA%\\barrier-emulator\\settings.ini (the installed program), created with\n"
    "the defaults on the first start.\n"
    "Journal: %LOCALAPPDATA%\\barrier-emulator\\.\n"
    "Pictures: pic\\ in the current folder, then pic\\ beside the executable, then\n"
    "barrier-emulator\\pic\\ in %LOCALAPPDATA% and %PROGRAMDATA%.\n";

// "\\\\.\\COM3" in the source prints as \\.\COM3.
const char* const kHelpPortNames =
    "NAME: COM3, CNCA0 or any other name Windows gives a serial port, \\\\.\\COM3, SIM\n"
    "for the simulated barrier, rfc2217://HOST:PORT.";
