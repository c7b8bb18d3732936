#pragma once
// What the settings may be kept in: a regular file only, and on save only a file of the user's
// own (or, for root, one whose owner and group the save keeps). A device, a FIFO, a socket or a
// folder named as the settings path, or reached through a link, is refused before anything opens
// it for writing: replacing it would put a regular file where the device was (/dev/null as the
// settings path, as root), and reading a FIFO would wait for a writer that never comes. The
// refusals are the program's own (no system call failed); their texts are for the box and for
// the command line's error output.
#include <string>

#include "base/errors.h"

// What, other than a regular file, stands at the path.
enum class NonRegularKind { Directory, Device, Fifo, Socket, Other };

FileError NotARegularSettingsFile(const std::string& path, NonRegularKind kind);

// A file of another user, which a save would take from its owner.
FileError SettingsFileOfAnotherUser(const std::string& path);

// True when the last part of `path` is one of Windows' reserved device names (NUL, CON, PRN,
// AUX, COM1 to COM9, LPT1 to LPT9, in any letter case, with or without an extension or trailing
// dots and blanks, which Windows drops), or the path goes through the device namespace (\\.\ or
// \\?\ followed by such a name or GLOBALROOT). Windows opens the device for such a name in every
// folder.
bool IsWindowsDeviceName(const std::string& path);

FileError WindowsDeviceSettingsPath(const std::string& path);
