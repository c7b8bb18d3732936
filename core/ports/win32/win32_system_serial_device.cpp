// The system's serial ports on Windows: COM ports.
//
// The Windows device (CreateFile on "\\.\COMn" and the comm calls) is the layer serial/win32; until
// that layer is linked here, every COM name is a port that does not exist. The hook is the one
// call below: OpenSystemSerialDevice hands the name to that layer's factory, and the layer's return
// source (an adapter's device-interface arrival) is added in AddSystemReturnSources.
#include "base/errors.h"
#include "ports/system_serial_device.h"
#include "serial/serial_port.h"

std::unique_ptr<SerialDevice> OpenSystemSerialDevice(const std::string&, const LineSettings&) {
  throw SerialError(serial_text::kMissingPort);
}

void AddSystemReturnSources(std::vector<DeviceReturnSources::Entry>&, std::shared_ptr<UdevSystem>) {}
