#pragma once
// The program's serial port object: opens "SIM" as the simulated barrier and every other name as
// a tty (or a network port for "rfc2217://HOST:PORT"), hands line events to the UI thread through
// `poster`, and re-opens a USB adapter (through `udev`), a network port (by reconnecting) or the
// simulated barrier by itself when it comes back after it was lost.
#include <memory>

#include "base/ui_poster.h"
#include "serial/device_return.h"
#include "serial/serial_port.h"
#include "serial/udev_system.h"

// The return sources of every device kind; without udev (none given) USB adapters are not
// re-opened by themselves.
std::shared_ptr<DeviceReturnSource> ProgramReturnSources(std::shared_ptr<UdevSystem> udev);

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster& poster, std::shared_ptr<DeviceReturnSource> returns = nullptr);
