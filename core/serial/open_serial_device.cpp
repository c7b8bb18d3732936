/*
 * Simulated port names open the simulated barrier, and every other name opens the POSIX device at
 * its mapped path.
 */
#include "serial/port_names.h"
#include "serial/posix_serial_device.h"
#include "serial/serial_device.h"
#include "sim/simulated_barrier_factory.h"

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& portName, const LineSettings& settings) {
  if (IsSimulatedPortName(portName)) return OpenSimulatedBarrier();
  return PosixSerialDevice::Open(DevicePathForPortName(portName), settings);
}
