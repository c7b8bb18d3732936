/*
 * Builds the program's serial port: a ComPort that opens devices through OpenSerialDevice, and the
 * sources that report returning devices.
 */
#include "ports/create_serial_port.h"

#include "ports/open_serial_device.h"
#include "ports/system_serial_device.h"
#include "serial/com_port.h"
#include "serial/network/network_return_source.h"
#include "sim/sim_return_source.h"

// Simulated, network and system devices each get a return source, registered under their kind.
std::shared_ptr<DeviceReturnSource> ProgramReturnSources(std::shared_ptr<UdevSystem> udev) {
  std::vector<DeviceReturnSources::Entry> sources{{"sim", std::make_shared<SimReturnSource>()},
                                                  {kNetworkDeviceKind, std::make_shared<NetworkReturnSource>()}};
  AddSystemReturnSources(sources, std::move(udev));
  return std::make_shared<DeviceReturnSources>(std::move(sources));
}

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster& poster, std::shared_ptr<DeviceReturnSource> returns) {
  // returns may be null, its default.
  return std::make_unique<ComPort>(poster, OpenSerialDevice, std::move(returns));
}
