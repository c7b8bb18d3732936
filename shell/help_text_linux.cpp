/*
 * The Linux text for --help: where settings and pictures are looked for, what a serial port needs,
 * and the names --port takes.
 */
#include "help_text.h"

// Each line ends in a line feed within 80 columns, the last one included, as help_text.h asks of
// this text.
const char* const kHelpPlaces =
    "Settings: settings.ini beside the executable when one exists there or that\n"
    "folder is writable and not under /usr (a portable folder, the build tree);\n"
    "otherwise $XDG_CONFIG_HOME/barrier-emulator/settings.ini\n"
    "(~/.config/barrier-emulator/settings.ini), created with the defaults on the\n"
    "first start.\n"
    "Pictures: pic/ in the current folder, then pic/ beside the executable, then\n"
    "barrier-emulator/pic/ in the data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS:\n"
    "~/.local/share, /usr/local/share, /usr/share).\n"
    "A serial port needs read and write access: usually membership of the group\n"
    "dialout (sudo usermod -aG dialout $USER, then log in again).\n";

// No line feed at its end: whoever prints it ends the line.
const char* const kHelpPortNames =
    "NAME: COMn, a device path such as /dev/ttyUSB0, ttyUSB0, SIM for the simulated\n"
    "barrier, rfc2217://HOST:PORT.";
