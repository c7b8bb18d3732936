// The system's serial ports on POSIX: ttys, and udev telling when a USB adapter is back.
#include "ports/system_serial_device.h"
#include "serial/port_names.h"
#include "serial/posix/posix_serial_device.h"
#include "serial/posix/tty_return_source.h"

std::unique_ptr<SerialDevice> OpenSystemSerialDevice(const std::string& portName, const LineSettings& settings) {
  return PosixSerialDevice::Open(DevicePathForPortName(portName), settings);
}

void AddSystemReturnSources(std::vector<DeviceReturnSources::Entry>& sources, std::shared_ptr<UdevSystem> udev) {
  if (udev) sources.push_back({"tty", std::make_shared<TtyReturnSource>(std::move(udev))});
}
