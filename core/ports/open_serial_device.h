#pragma once
// Opening a device by the operator's port name: the one place that knows every device kind.
#include <memory>
#include <string>

#include "serial/serial_device.h"

// Opens a device by port name: "SIM" is the simulated barrier, "rfc2217://HOST:PORT" a network
// port, anything else a tty (see serial/port_names.h). Throws SerialError with the layer's texts.
std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& portName, const LineSettings& settings);
