/*
 * Picks the device kind from the port name: the simulated name first, then the network form, and
 * every other name goes to the platform's own serial ports.
 */
#include "ports/open_serial_device.h"

#include "ports/system_serial_device.h"
#include "serial/network/network_port_name.h"
#include "serial/network/rfc2217_device.h"
#include "serial/port_names.h"
#include "sim/simulated_barrier_factory.h"

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& portName, const LineSettings& settings) {
  if (IsSimulatedPortName(portName)) return OpenSimulatedBarrier(portName);
  if (IsNetworkPortName(portName)) return Rfc2217Device::Open(portName, settings);
  return OpenSystemSerialDevice(portName, settings);
}
