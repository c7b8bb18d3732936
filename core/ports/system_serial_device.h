#pragma once
// The operating system's own serial ports, the platform part of opening by name: every name that
// is neither "SIM" nor a network port. A tty on POSIX (ports/posix/), a COM port on Windows
// (ports/win32/).
#include <memory>
#include <string>
#include <vector>

#include "serial/device_return.h"
#include "serial/serial_device.h"
#include "serial/udev_system.h"

// Opens the system's serial port `portName`. Throws SerialError with the layer's texts.
std::unique_ptr<SerialDevice> OpenSystemSerialDevice(const std::string& portName, const LineSettings& settings);

// Adds the return source of the system's serial ports (an adapter plugged back in), when there is
// one: on POSIX through `udev`, which may be none.
void AddSystemReturnSources(std::vector<DeviceReturnSources::Entry>& sources, std::shared_ptr<UdevSystem> udev);
