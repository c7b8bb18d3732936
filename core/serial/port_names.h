#pragma once
// How the operator's port names map to devices: "COMn" is the n-th on-board UART
// (/dev/ttyS(n-1)), a name starting with "/" is a device path, any other name is looked up in
// /dev ("ttyUSB0" -> /dev/ttyUSB0). "SIM" is the built-in simulated barrier, and
// "rfc2217://HOST:PORT" a network serial port (serial/network/network_port_name.h).
#include <string>

inline constexpr const char* kSimulatedPortName = "SIM";

// True for "SIM" (in any letter case, as the COM names are), and for "SIM:" followed by the
// simulated barrier's parameters (sim/sim_port_name.h), well formed or not: a malformed one is
// the simulated barrier's name that fails to open.
bool IsSimulatedPortName(const std::string& portName);

// The device path of a port name; empty for an empty name (which can only be a missing port).
std::string DevicePathForPortName(const std::string& portName);
