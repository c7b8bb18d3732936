// The system's serial ports on Windows: COM ports, opened by the Windows device (serial/win32).
// The return of a pulled adapter (its device-interface arrival) is not watched yet: a lost COM
// port stays away until the operator picks a port.
#include "ports/system_serial_device.h"
#include "serial/win32/comm_system.h"
#include "serial/win32/win32_serial_device.h"

std::unique_ptr<SerialDevice> OpenSystemSerialDevice(const std::string& portName, const LineSettings& settings) {
  return Win32SerialDevice::Open(portName, settings, RealCommSystem());
}

void AddSystemReturnSources(std::vector<DeviceReturnSources::Entry>&, std::shared_ptr<UdevSystem>) {}
