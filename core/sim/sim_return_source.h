#pragma once
// The return source of the simulated barrier (see serial/device_return.h): "SIM" is back as soon
// as its simulated cable is plugged in again.
#include "serial/device_return.h"

class SimReturnSource final : public DeviceReturnSource {
 public:
  std::optional<DeviceIdentity> Identify(const std::string& portName) override;
  std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) override;
};
