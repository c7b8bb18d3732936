#pragma once
// The built-in simulated barrier, opened under the port name "SIM" (with its parameters:
// sim/sim_port_name.h), running in real time.
#include <memory>
#include <string>

#include "serial/serial_device.h"

// A malformed name fails as a missing port would; the port's details say what is wrong
// (ports/open_failure_details.h).
std::unique_ptr<SerialDevice> OpenSimulatedBarrier(const std::string& portName = "SIM");
