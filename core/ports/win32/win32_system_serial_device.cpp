// The system's serial ports on Windows: COM ports, opened by the Windows device (serial/win32),
// and a pulled USB adapter found again by its device-interface arrival (serial/win32/
// com_return_source.h). Windows has no udev: the argument is not used.
#include "ports/system_serial_device.h"
#include "serial/win32/com_return_source.h"
#include "serial/win32/comm_system.h"
#include "serial/win32/win32_serial_device.h"

std::unique_ptr<SerialDevice> OpenSystemSerialDevice(const std::string& portName, const LineSettings& settings) {
  return Win32SerialDevice::Open(portName, settings, RealCommSystem());
}

void AddSystemReturnSources(std::vector<DeviceReturnSources::Entry>& sources, std::shared_ptr<UdevSystem>) {
  sources.push_back(
      {kComDeviceKind, std::make_shared<ComReturnSource>(RealComPortListSystem(), RealComArrivals())});
}
