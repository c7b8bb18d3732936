#pragma once
// The built-in simulated barrier, opened under the port name "SIM", running in real time.
#include <memory>

#include "serial/serial_device.h"

std::unique_ptr<SerialDevice> OpenSimulatedBarrier();
