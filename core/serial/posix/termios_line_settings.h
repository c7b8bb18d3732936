#pragma once
// The line settings as termios: the speed and framing asked for, raw bytes, no flow control of
// any kind, CLOCAL (a DCD drop must not hang the port up), HUPCL (the last close drops DTR and
// RTS), reads that return at once.
#include "serial/posix/tty_system.h"
#include "serial/serial_port.h"

// Applies them to the tty `fd` and reads them back; false when the tty did not take them all
// (or cannot do the speed or framing at all).
bool ApplyLineSettings(TtySystem& tty, int fd, const LineSettings& settings);
