#include "serial/create_serial_port.h"

#include <vector>

#include "serial/com_port.h"
#include "serial/network/network_return_source.h"

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster& poster) {
  // How each kind of port comes back after it was lost: a network port by reconnecting.
  auto returns = std::make_shared<DeviceReturnSources>(std::vector<DeviceReturnSources::Entry>{
      {kNetworkDeviceKind, std::make_shared<NetworkReturnSource>()}});
  return std::make_unique<ComPort>(poster, OpenSerialDevice, std::move(returns));
}
